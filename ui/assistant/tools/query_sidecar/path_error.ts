/** A field path that does not parse; its message is what the model is told after "invalid path: ". */
export class PathError extends Error {
  override name = "PathError";
}
