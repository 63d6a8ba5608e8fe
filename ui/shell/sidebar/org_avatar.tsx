// An organisation's picture: its logo when it has one, else the initials of its name on a filled square.

export interface SidebarOrganization {
  id: string;
  name: string;
  logoUrl: string | null;
}

/** The first character of each of the first two words, upper-cased ("Alpha & Beta Tax" gives "A&"). */
export function organizationInitials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .filter((word) => word !== "")
    .slice(0, 2)
    .map((word) => Array.from(word)[0]!.toUpperCase())
    .join("");
}

export function OrgAvatar({ org, size }: { org: SidebarOrganization; size: "trigger" | "list" }) {
  const pixels = size === "trigger" ? 24 : 20;
  if (org.logoUrl !== null) {
    return <img className="org-avatar org-avatar-logo" src={org.logoUrl} alt="" width={pixels} height={pixels} />;
  }
  return (
    <span className="org-avatar org-avatar-initials" aria-hidden="true" style={{ width: pixels, height: pixels }}>
      {organizationInitials(org.name)}
    </span>
  );
}
