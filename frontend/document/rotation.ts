// The rotation record of a motion span: turning direction, extra turns and the
// rigid group modes, with the turning rule. The motion engine solves rigid
// groups from it (motion/rigidGroups.ts).

export interface MotionRotation {
  direction: 'shortest' | 'clockwise' | 'counterclockwise';
  turns: number;
  rigidGroups?: boolean;
  groupDepth?: number;
  uniformGroupScale?: boolean;
  axisGroupScale?: boolean;
  axisGroupShear?: boolean;
  savedGroupPivots?: boolean;
  rigidPivot?: { x: number; y: number };
}

function optionalBoolean(value: unknown): boolean {
  return value === undefined || typeof value === 'boolean';
}

export function validateMotionRotation(value: unknown): asserts value is MotionRotation {
  const rotation = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  const rigid = rotation.rigidGroups === true;
  if (!optionalBoolean(rotation.axisGroupShear) || (rotation.axisGroupShear === true && rotation.axisGroupScale !== true)) {
    throw new Error('Group shear requires independent group axis scaling.');
  }
  if (
    !optionalBoolean(rotation.axisGroupScale) ||
    (rotation.axisGroupScale === true && (!rigid || rotation.uniformGroupScale === true))
  ) {
    throw new Error('Independent group axis scaling requires group motion without uniform scaling.');
  }
  if (
    rotation.groupDepth !== undefined &&
    (!rigid || !Number.isSafeInteger(rotation.groupDepth) || (rotation.groupDepth as number) < 0)
  ) {
    throw new Error('Group nesting level requires group motion and a nonnegative safe integer.');
  }
  if (
    !optionalBoolean(rotation.savedGroupPivots) ||
    (rotation.savedGroupPivots === true && (!rigid || rotation.rigidPivot !== undefined))
  ) {
    throw new Error('Saved group pivots require group motion without a custom pivot offset.');
  }
  if (!optionalBoolean(rotation.uniformGroupScale) || (rotation.uniformGroupScale === true && !rigid)) {
    throw new Error('Uniform group scaling requires group motion.');
  }
  if (rotation.rigidPivot !== undefined) {
    const pivot = rotation.rigidPivot as { x?: unknown; y?: unknown } | null;
    if (
      !rigid ||
      typeof pivot !== 'object' ||
      pivot === null ||
      !Number.isFinite(pivot.x as number) ||
      !Number.isFinite(pivot.y as number) ||
      typeof pivot.x !== 'number' ||
      typeof pivot.y !== 'number'
    ) {
      throw new Error('A rigid pivot requires rigid groups and finite offset coordinates.');
    }
  }
  if (!optionalBoolean(rotation.rigidGroups)) throw new Error('Choose a supported rigid group motion mode.');
  const turns = rotation.turns;
  const direction = rotation.direction;
  if (
    (direction !== 'shortest' && direction !== 'clockwise' && direction !== 'counterclockwise') ||
    typeof turns !== 'number' ||
    !Number.isSafeInteger(turns) ||
    turns < 0 ||
    !Number.isSafeInteger(turns * 360) ||
    (direction === 'shortest' && turns !== 0)
  ) {
    throw new Error(
      'Choose a rotation direction and a nonnegative whole number of safely representable extra turns. Shortest rotation requires zero extra turns.',
    );
  }
}

/** Degrees to turn from angle a to angle b under the rotation record. */
export function rotationDelta(a: number, b: number, rotation: MotionRotation): number {
  validateMotionRotation(rotation);
  const cw = ((((b % 360) - (a % 360)) % 360) + 360) % 360;
  if (rotation.direction === 'shortest') return ((((b % 360) - (a % 360)) % 360) + 540) % 360 - 180;
  if (rotation.direction === 'clockwise') return cw + 360 * rotation.turns;
  return (cw === 0 ? 0 : cw - 360) - 360 * rotation.turns;
}
