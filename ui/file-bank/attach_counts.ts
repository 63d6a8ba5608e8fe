// What a flow that adds files answers: how many files it attached, how many of them may be used now and
// how many still process in the backend.

export interface AttachCounts {
  attachedFileCount: number;
  accessibleFileCount: number;
  processingFileCount: number;
}

export const NO_FILES_ATTACHED: Readonly<AttachCounts> = Object.freeze({
  attachedFileCount: 0,
  accessibleFileCount: 0,
  processingFileCount: 0,
});

/** Counts one flow's files as each settles. */
export class Tally implements AttachCounts {
  attachedFileCount = 0;
  accessibleFileCount = 0;
  processingFileCount = 0;
  accessible() {
    this.attachedFileCount += 1;
    this.accessibleFileCount += 1;
  }
  processing() {
    this.attachedFileCount += 1;
    this.processingFileCount += 1;
  }
  unavailable() {
    this.attachedFileCount += 1;
  }
  add(other: AttachCounts) {
    this.attachedFileCount += other.attachedFileCount;
    this.accessibleFileCount += other.accessibleFileCount;
    this.processingFileCount += other.processingFileCount;
  }
  counts(): AttachCounts {
    return {
      attachedFileCount: this.attachedFileCount,
      accessibleFileCount: this.accessibleFileCount,
      processingFileCount: this.processingFileCount,
    };
  }
}
