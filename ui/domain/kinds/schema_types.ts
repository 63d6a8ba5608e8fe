// Shapes of the generated document-kind configuration.

export type MetadataFieldType = "text" | "date" | "number" | "currency";

/** One field of a kind's metadata record. */
export interface MetadataFieldDefinition {
  readonly field: string;
  readonly fieldType: MetadataFieldType;
  readonly required: boolean;
  /** The allowed values in order, for enumerated text fields. */
  readonly enumValues?: readonly string[];
}

export type SegmentFieldType = MetadataFieldType | "computed";

/** One segment of a kind's naming template. */
export interface TemplateSegment {
  readonly field: string;
  readonly fieldType: SegmentFieldType;
  readonly required: boolean;
  /** The metadata keys that feed a computed segment. */
  readonly computedInputs?: readonly string[];
}

export interface NamingTemplate {
  readonly segments: readonly TemplateSegment[];
}

export interface NamingConfig {
  readonly _generated: string;
  readonly schemaVersion: string;
  readonly supportedClassifications: readonly string[];
  readonly namingTemplates: Readonly<Record<string, NamingTemplate>>;
}

export interface KindSchemaConfig {
  readonly schemaVersions: Readonly<Record<string, string>>;
  readonly metadataFields: Readonly<Record<string, readonly MetadataFieldDefinition[]>>;
  readonly taxFormNames: readonly string[];
}
