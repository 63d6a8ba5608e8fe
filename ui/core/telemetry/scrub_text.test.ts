import { describe, expect, it } from "vitest";

import { lastPathComponent, scrubPlainText, scrubText, scrubUrl } from "./scrub_text";

const HOST = "abcdefghij0123456789.supabase.co";
const UUID = "123e4567-e89b-12d3-a456-426614174000";

describe("lastPathComponent", () => {
  it.each([
    ["C:\\Users\\pat\\a.pdf", "a.pdf"],
    ["/home/pat/Clients/", "Clients"],
    ["/home/pat//", "pat"],
    ["/home/pat/Smith\\", "Smith"],
    ["name", "name"],
    ["/", ""],
  ])("%s -> %s", (path, expected) => {
    expect(lastPathComponent(path)).toBe(expected);
  });
});

describe("scrubText", () => {
  it.each([
    ["a Windows path with blanks", "C:\\Users\\pat\\Clients\\Client A\\W-2 2025.pdf", "W-2 2025.pdf"],
    ["a path inside a sentence", "could not read /home/pat/Clients/Acme Ltd/ledger.xlsx: denied", "could not read ledger.xlsx: denied"],
    ["a file path ends at its extension", "open /srv/x/report.final.pdf now", "open report.final.pdf now"],
    ["an extension of more than 16 characters keeps 16", "/a/b.abcdefghijklmnopqrstu", "b.abcdefghijklmnopqrstu"],
    ["a folder under a user root up to a comma", "in /home/pat/Client A, nothing", "in Client A, nothing"],
    ["a folder at the end of the text", "moved to /Users/pat/Clients", "moved to Clients"],
    ["a folder before a line break", "at /home/pat/Client A\nnext", "at Client A\nnext"],
    ["a drive folder in parentheses", "(D:\\Clients\\Acme)", "(Acme)"],
    ["a slash path outside the user roots stays", "see /api/v1/list", "see /api/v1/list"],
    ["a backend host", `host ${HOST} down`, "host <supabase-host> down"],
    ["a host with a longer label stays", `xabcdefghij0123456789.supabase.co`, "xabcdefghij0123456789.supabase.co"],
    ["a host label with upper case stays", "ABCDEFGHIJ0123456789.supabase.co", "ABCDEFGHIJ0123456789.supabase.co"],
    ["a UUID outside a URL stays", `row ${UUID} missing`, `row ${UUID} missing`],
    ["a URL loses its query and fragment", `GET https://${HOST}/rest/v1/files?select=*&email=eq.pat@x.example#a failed`, "GET https://<supabase-host>/rest/v1/files failed"],
    ["a URL's UUID and percent escapes", `https://h.example/files/${UUID}/W-2%202025.pdf`, "https://h.example/files/<uuid>/W-2 2025.pdf"],
    ["a URL's user info is dropped", "wss://user:secret@h.example:8443/socket", "wss://h.example:8443/socket"],
    ["trailing punctuation stays outside the URL", "(see https://h.example/a?q=1).", "(see https://h.example/a)."],
    ["scheme in any letter case", "HTTPS://h.example/x?y", "https://h.example/x"],
    ["a URL that does not parse is plain text", "http://[bad/home/pat/x.pdf", "http:x.pdf"],
    ["paths on either side of a URL", "/home/pat/a.pdf https://h.example/b?c /home/pat/d.txt", "a.pdf https://h.example/b d.txt"],
    ["ill-formed percent escapes become replacement characters", "https://h.example/%FF%41", "https://h.example/\uFFFDA"],
    ["a lone percent stays", "https://h.example/100%", "https://h.example/100%"],
    ["text without anything personal", "Something went wrong", "Something went wrong"],
  ])("%s", (_name, input, expected) => {
    expect(scrubText(input)).toBe(expected);
  });

  it("keeps a long text of slashes without a path in linear time", () => {
    const text = "/a".repeat(50_000);
    expect(scrubText(text)).toBe(text);
  });
});

describe("scrubUrl and scrubPlainText", () => {
  it("scrubs a URL's host and path only", () => {
    expect(scrubUrl(`https://${HOST}/storage/v1/object/${UUID}?token=abc`)).toBe("https://<supabase-host>/storage/v1/object/<uuid>");
  });

  it("leaves URLs alone in plain text but replaces hosts", () => {
    expect(scrubPlainText(`${HOST}/x`)).toBe("<supabase-host>/x");
  });
});
