// The release every crash report and trace of this build names, on both sides of the bridge.
export const PACKAGE_NAME = "ondrel-desktop";
export const PACKAGE_VERSION = "1.1.0";
export const RELEASE = `${PACKAGE_NAME}@${PACKAGE_VERSION}`;
