import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { afterAll, describe, expect, expectTypeOf, it } from "vitest";

import { stopTestClients, testOrg } from "../../test-support/settings_backend";
import { ORG_SETTINGS_COLUMNS, readOrgSettings, type OrgSettingsColumn, type OrgSettingsRow } from "./org_settings";

const migrations = resolve(dirname(fileURLToPath(import.meta.url)), "../../../devbackend/migrations");

/** The columns of `org_settings` after every migration, in order, each with whether it may be null. */
function migratedColumns(): Map<string, { nullable: boolean }> {
  const columns = new Map<string, { nullable: boolean }>();
  const column = (definition: string) => {
    const [name = "", ...rest] = definition.trim().split(/\s+/);
    const text = rest.join(" ").toLowerCase();
    columns.set(name, { nullable: !text.includes("not null") && !text.includes("primary key") });
  };
  for (const file of readdirSync(migrations).filter((name) => name.endsWith(".sql")).sort()) {
    const sql = readFileSync(join(migrations, file), "utf8").replace(/--[^\n]*/g, "");
    const created = /create table (?:if not exists )?public\.org_settings\s*\(([\s\S]*?)\n\);/i.exec(sql);
    if (created !== null) {
      for (const line of created[1]!.split(/,\s*\n/)) {
        if (!/^\s*(primary key|unique|constraint|check|foreign key)\b/i.test(line)) column(line);
      }
    }
    for (const altered of sql.matchAll(/alter table (?:only )?public\.org_settings\s+([^;]*);/gi)) {
      for (const action of altered[1]!.split(/,\s*(?=add|drop|alter|rename)/i)) {
        const added = /^\s*add column (?:if not exists )?(.*)$/is.exec(action);
        const dropped = /^\s*drop column (?:if exists )?(\w+)/i.exec(action);
        if (added !== null) column(added[1]!);
        if (dropped !== null) columns.delete(dropped[1]!);
      }
    }
  }
  return columns;
}

describe("the settings row", () => {
  it("lists every key of its type once", () => {
    expectTypeOf<(typeof ORG_SETTINGS_COLUMNS)[number]>().toEqualTypeOf<OrgSettingsColumn>();
    expect(new Set(ORG_SETTINGS_COLUMNS).size).toBe(ORG_SETTINGS_COLUMNS.length);
  });

  it("has the columns the migrations give the table, and a null only where a column allows one", () => {
    const columns = migratedColumns();
    expect([...columns.keys()]).toEqual([...ORG_SETTINGS_COLUMNS]);
    // Columns typed without null must be declared not null (or be the key).
    const neverNull: OrgSettingsColumn[] = ["org_id", "org_profile", "updated_at"];
    expectTypeOf<OrgSettingsRow["org_id"] | OrgSettingsRow["updated_at"]>().toEqualTypeOf<string>();
    for (const [name, { nullable }] of columns) expect({ name, nullable }).toEqual({ name, nullable: !neverNull.includes(name as OrgSettingsColumn) });
  });

  describe("read from the stand-in backend", () => {
    afterAll(stopTestClients);

    it("gives the whole row as the backend stores it, a chosen part of it, and nothing for an organisation it cannot see", async () => {
      const org = await testOrg("Settings Row Firm");
      const whole = await org.owner.from("org_settings").select("*").eq("org_id", org.orgId).single();
      expect(whole.error).toBeNull();
      expect(Object.keys(whole.data ?? {}).sort()).toEqual([...ORG_SETTINGS_COLUMNS].sort());
      expect(await readOrgSettings(org.owner, org.orgId, ORG_SETTINGS_COLUMNS)).toEqual(whole.data);
      expect(await readOrgSettings(org.member, org.orgId, ["sidecar_cache_retention", "delimiter"])).toEqual({
        sidecar_cache_retention: whole.data?.["sidecar_cache_retention"],
        delimiter: whole.data?.["delimiter"],
      });
      const other = await testOrg("Another Firm");
      expect(await readOrgSettings(org.owner, other.orgId, ORG_SETTINGS_COLUMNS)).toBeNull();
    });
  });
});
