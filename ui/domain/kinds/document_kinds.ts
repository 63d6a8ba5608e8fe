// The document kinds the backend classifies into, their schema version and their metadata fields.

import { kindSchemaData, namingConfigData } from "./generated/kqdw_schema_config";
import type { KindSchemaConfig, MetadataFieldDefinition, NamingConfig } from "./schema_types";

function deepFreeze<T>(value: T): T {
  if (typeof value === "object" && value !== null && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const inner of Object.values(value)) deepFreeze(inner);
  }
  return value;
}

/** The generated naming configuration, frozen so no caller can change it. */
export const namingConfig: NamingConfig = deepFreeze(namingConfigData);
const kindSchemas: KindSchemaConfig = deepFreeze(kindSchemaData);

/** Own-key lookup, so texts such as "constructor" never reach the object's prototype. */
export function ownEntry<V>(record: Readonly<Record<string, V>>, key: string): V | undefined {
  return Object.prototype.hasOwnProperty.call(record, key) ? record[key] : undefined;
}

export const supportedClassifications: readonly string[] = namingConfig.supportedClassifications;

export function schemaVersionFor(kind: string | null | undefined): string | undefined {
  return kind ? ownEntry(kindSchemas.schemaVersions, kind) : undefined;
}

/** Whether a sidecar written under `version` matches the kind's current schema. */
export function isSidecarSchemaCurrent(kind: string | null | undefined, version: string | null | undefined): boolean {
  if (!kind || !version) return false;
  return schemaVersionFor(kind) === version;
}

export function metadataFieldsFor(kind: string | null | undefined): readonly MetadataFieldDefinition[] | undefined {
  return kind ? ownEntry(kindSchemas.metadataFields, kind) : undefined;
}

export function enumValuesFor(kind: string | null | undefined, field: string): readonly string[] | undefined {
  return metadataFieldsFor(kind)?.find((f) => f.field === field)?.enumValues;
}

export function taxFormNames(): readonly string[] {
  return kindSchemas.taxFormNames;
}
