export { invoke, isNativeShell, readEnvelope, BRIDGE_UNAVAILABLE } from "./transport";
export type { BridgeMessage, Envelope, JsonValue } from "./transport";
export { listen, unlisten, dispatchNativeEvent, listenerCount } from "./events";
export type { EventCallback, NativeEvent, UnlistenFn } from "./events";
export { APP_ERROR_VARIANTS, errorMessageOf, isAppErrorAnswer } from "./app_error";
export type { AppErrorAnswer, AppErrorVariant } from "./app_error";
