// The validator's error form: "Invalid project: " followed by a fixed label.

export function assertProject(condition: unknown, label: string): asserts condition {
  if (!condition) throw new Error(`Invalid project: ${label}`);
}
