// The page's engine has the Web Crypto global; Node 18 (Debian 12's) has it only as a module.
import { webcrypto } from "node:crypto";

if (typeof globalThis.crypto === "undefined") {
  Object.defineProperty(globalThis, "crypto", { value: webcrypto, configurable: true, writable: true });
}
