// Which pictures may become an organisation's logo, and where they are kept.

export const LOGO_BUCKET = "org-logos";
export const LOGO_MAX_BYTES = 524_288;

export const LOGO_TYPES = [
  { contentType: "image/png", extension: "png" },
  { contentType: "image/jpeg", extension: "jpg" },
  { contentType: "image/webp", extension: "webp" },
] as const;

export type LogoCheck = "ok" | "tooLarge" | "invalidType";

/** The type is checked first, then the size (a file of exactly 512 KiB is accepted). */
export function validateLogoFile(contentType: string, size: number): LogoCheck {
  if (!LOGO_TYPES.some((t) => t.contentType === contentType)) return "invalidType";
  if (size > LOGO_MAX_BYTES) return "tooLarge";
  return "ok";
}

/** A new object path under the organisation's folder; never the path of an existing logo. */
export function newLogoPath(orgId: string, contentType: string, uuid: () => string = () => crypto.randomUUID()): string {
  const type = LOGO_TYPES.find((t) => t.contentType === contentType);
  if (type === undefined) throw new Error(`not a logo type: ${contentType}`);
  return `${orgId}/${uuid()}.${type.extension}`;
}
