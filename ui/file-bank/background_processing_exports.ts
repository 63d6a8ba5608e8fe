// What the shell's provider needs of the file bank, without the views that need the provider.

export { BackgroundProcessing, setCurrentBackgroundProcessing, type BackgroundProcessingOptions } from "./background_processing";
export type { ProcessingManager } from "./background_manager";
export type { FileBankPlatform } from "./platform";
