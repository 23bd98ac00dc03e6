// The table of differences between the live handle families: each mode's
// phrases in messages, the keys of its pick, its undo label, whether its
// source read is strict (re-entrancy guard, plain-data check, clock topology
// stamp), and the sentences of its controller that follow no pattern. The
// capture, preparation and controller machinery is one implementation that
// reads this table.
import type { LiveCurveMode } from './liveHandleTypes';

export interface HandleFamily {
  readonly mode: LiveCurveMode;
  /** The controller's subject ("live curve"). */
  readonly controllerPhrase: string;
  /** The capture's and preparation's subject ("live cubic"). */
  readonly capturePhrase: string;
  readonly pickKeys: readonly string[];
  readonly undoLabel: string;
  /** Re-entrancy guard on the source read and the plain-data check instead of the live-data check. */
  readonly strict: boolean;
  /** The capture takes and compares the clock topology stamp. */
  readonly topology: boolean;
  /** Only the tangent families accept aligned coupling. */
  readonly coupling: boolean;
  readonly policyPair: string;
  readonly publisherMissing: string;
  /** The controller's author-on-release flag and its policy counter in the inputs record. */
  readonly authoringKeys: readonly [string, string];
  /** The sentence of a re-entered source read, when the family words it apart from the pattern. */
  readonly sourceReentry?: string;
  /** The controller checks its pick and target as plain data, refusing accessors and other non-data fields. */
  readonly plainInputs: boolean;
  /** Sentences a family words apart from the shared pattern (the nested movie curve family). */
  readonly wording?: FamilyWording;
}

export interface FamilyWording {
  /** The subject of the source read's refusals ("live nested movie cubic"). */
  readonly source: string;
  /** The short subject of the candidate and capture identity refusals ("nested cubic"). */
  readonly short: string;
  /** The refusal of a request list that is not a dense plain list. */
  readonly dense: string;
}

const family = (
  mode: LiveCurveMode,
  controllerPhrase: string,
  capturePhrase: string,
  pickKeys: readonly string[],
  undoLabel: string,
  policyPair: string,
  publisherMissing: string,
): HandleFamily => {
  const strict = !['root', 'group', 'waypoint', 'groupWaypoint'].includes(mode);
  return Object.freeze({
    mode,
    controllerPhrase,
    capturePhrase,
    pickKeys: Object.freeze([...pickKeys]),
    undoLabel,
    strict,
    topology: strict && mode !== 'independentGroup',
    coupling: mode === 'waypointTangent' || mode === 'groupWaypointTangent',
    policyPair,
    publisherMissing,
    authoringKeys: Object.freeze(mode === 'independentGroup' ? ['independentAuthoring', 'independentAuthoringPolicy'] : ['authoring', 'authoringPolicy']) as unknown as readonly [string, string],
    plainInputs: mode === 'independentGroup' || mode === 'tree',
    ...(mode === 'tree' ? { wording: Object.freeze({ source: 'live nested movie cubic', short: 'nested cubic', dense: 'Choose dense original nested cubic requests.' }) } : {}),
    ...(mode === 'independentGroup' ? { sourceReentry: 'Independent group cubic source cannot reenter.' } : {}),
  });
};

export const HANDLE_FAMILIES: Readonly<Record<LiveCurveMode, HandleFamily>> = Object.freeze({
  root: family('root', 'live curve', 'live cubic', ['layerId', 'spanId', 'shapeId', 'role'], 'Edit live curve control', 'Choose an explicit root authoring policy pair.', 'Root curve authoring requires an original publisher.'),
  group: family('group', 'live group curve', 'live group cubic', ['layerId', 'spanId', 'groupId', 'role'], 'Edit live curve control', 'Choose an explicit group authoring policy pair.', 'Group curve authoring requires an original publisher.'),
  independentGroup: family(
    'independentGroup',
    'live group curve',
    'independent group cubic',
    ['layerId', 'spanId', 'groupId', 'role'],
    'Edit independent group curve control',
    'Choose an explicit group authoring policy pair.',
    'Group curve authoring requires an original publisher.',
  ),
  waypoint: family('waypoint', 'live waypoint', 'live waypoint', ['layerId', 'spanId', 'shapeId', 'waypointIndex'], 'Edit live waypoint', 'Choose an explicit waypoint authoring policy pair.', 'Waypoint authoring requires an original publisher.'),
  groupWaypoint: family(
    'groupWaypoint',
    'live group waypoint',
    'live group waypoint',
    ['layerId', 'spanId', 'groupId', 'waypointIndex'],
    'Edit live group waypoint',
    'Choose an explicit group waypoint authoring policy pair.',
    'Group waypoint authoring requires an original publisher.',
  ),
  treeWaypoint: family(
    'treeWaypoint',
    'nested movie waypoint',
    'nested movie waypoint',
    ['layerId', 'spanId', 'shapeId', 'waypointIndex'],
    'Edit live nested movie waypoint',
    'Choose an explicit nested waypoint authoring policy pair.',
    'Nested waypoint authoring requires an original publisher.',
  ),
  waypointTangent: family(
    'waypointTangent',
    'waypoint handle',
    'explicit waypoint tangent',
    ['layerId', 'spanId', 'shapeId', 'waypointIndex', 'role'],
    'Edit live waypoint handle',
    'Choose an explicit waypoint handle authoring policy pair.',
    'Waypoint handle authoring requires an original publisher.',
  ),
  groupWaypointTangent: family(
    'groupWaypointTangent',
    'group waypoint handle',
    'explicit group waypoint tangent',
    ['layerId', 'spanId', 'groupId', 'waypointIndex', 'role'],
    'Edit live group waypoint handle',
    'Choose an explicit group handle authoring policy pair.',
    'Group waypoint handle authoring requires its original publisher.',
  ),
  tree: family('tree', 'nested movie curve', 'nested movie cubic', ['layerId', 'spanId', 'shapeId', 'role'], 'Edit live curve control', 'Choose an explicit nested authoring policy pair.', 'Nested movie curve authoring requires an original publisher.'),
});

/** The phrase with its first letter capitalised, for sentences that start with it. */
export function capitalised(phrase: string): string {
  return phrase.charAt(0).toUpperCase() + phrase.slice(1);
}

/** The handle noun of the foreground refusal: tangent families already name a handle. */
export function foregroundRefusal(family: HandleFamily): string {
  const noun = family.controllerPhrase.endsWith('handle') ? family.controllerPhrase : `${family.controllerPhrase} handle`;
  return `Foreground artwork owns this ${noun}.`;
}
