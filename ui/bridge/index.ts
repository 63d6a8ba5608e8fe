export { invoke, isNativeShell, readEnvelope, BRIDGE_UNAVAILABLE } from "./transport";
export type { BridgeMessage, Envelope, JsonValue } from "./transport";
export {
  listen,
  unlisten,
  emit,
  listenUntilStopped,
  dispatchNativeEvent,
  listenerCount,
  NATIVE_EVENTS,
} from "./events";
export type { EventCallback, NativeEvent, UnlistenFn } from "./events";
export { APP_ERROR_VARIANTS, errorMessageOf, isAppErrorAnswer, isNotADocumentRefusal } from "./app_error";
export type { AppErrorAnswer, AppErrorVariant } from "./app_error";
export { DialogCancellationError, isDialogCancellation } from "./dialog_cancellation";
export {
  getGrantToken,
  grantTokenField,
  grantTokenKey,
  organizeGrantScope,
  taxReportGrantScope,
  removeGrantToken,
  removeGrantTokensExcept,
  storeGrantToken,
} from "./grant_tokens";
export * from "./commands";
export type * from "./contracts";
export { openableUrl, openExternalUrl, openExternalUrlOrFail } from "./url_opener";
