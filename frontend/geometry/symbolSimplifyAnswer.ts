// The editor's side of symbol simplification in the geometry worker: the
// request is captured as a detached, validated copy whose selection resolves
// on its own project, and the worker's answer is accepted only when it
// changed nothing but the vertex data of the chosen units, each with fewer
// vertices than before.
import { assertPlainData, contentStamp, isPlainRecord } from '../base/plainData';
import type { ContourPoint, PathPoint, Project, Shape, SymbolDefinition } from '../document/records';
import { validateProject } from '../document/validateProject';
import { ownRingsClose } from './shapeKinds/shapeKindTable';
import { nodeCount } from './shapeNodes';
import { captureSymbolRequest, checkDetached, readSymbolArtworkAt, writeSymbolArtworkAt, type SymbolSimplifyAnswer, type SymbolSimplifyRequest } from './symbolSimplification';

export const INVALID_RESPONSE = 'Invalid symbol simplification response.';
const METADATA_CHANGED = 'Original symbol artwork metadata changed.';

/** The fields simplification may rewrite; every other field of a changed shape stays as it was. */
const GEOMETRY_FIELDS = new Set(['kind', 'nodes', 'points', 'contours', 'closed']);

/** A detached, validated copy of the request, checked to resolve on its own project. */
export function buildSimplifyRequest(request: unknown): SymbolSimplifyRequest {
  return captureSymbolRequest(request).captured;
}

function sameValue(a: unknown, b: unknown): boolean {
  return contentStamp(a) === contentStamp(b);
}

/** The outline's end anchors: its first and last node, or point. */
function endAnchors(shape: Shape): [PathPoint, PathPoint] | undefined {
  const list: readonly (PathPoint | ContourPoint)[] = shape.nodes && shape.nodes.length > 0 ? shape.nodes : shape.points;
  return list.length === 0 ? undefined : [list[0], list[list.length - 1]];
}

/** The list is the original list with some entries left out, in order. */
function orderedSubset(subset: readonly unknown[], original: readonly unknown[]): boolean {
  let at = 0;
  for (const entry of subset) {
    const stamp = contentStamp(entry);
    while (at < original.length && contentStamp(original[at]) !== stamp) at += 1;
    if (at === original.length) return false;
    at += 1;
  }
  return true;
}

/** Throws unless the changed shape is the original with fewer vertices; answers how many it lost. */
function checkChangedShape(before: Shape, after: Shape, selected: ReadonlySet<string>): number {
  if (!isPlainRecord(after) || after.id !== before.id || !selected.has(before.id)) throw new Error(METADATA_CHANGED);
  const keys = new Set([...Object.keys(before), ...Object.keys(after)]);
  for (const key of keys) {
    if (GEOMETRY_FIELDS.has(key)) continue;
    if (!sameValue((before as unknown as Record<string, unknown>)[key], (after as unknown as Record<string, unknown>)[key])) throw new Error(METADATA_CHANGED);
  }
  if (ownRingsClose(before) !== ownRingsClose(after) || (before.contours?.length ?? 0) !== (after.contours?.length ?? 0) || (before.contours === undefined) !== (after.contours === undefined)) {
    throw new Error(METADATA_CHANGED);
  }
  const refitted = (before.kind === 'path' || before.kind === 'polygon') && before.contours === undefined;
  if (refitted ? after.kind !== 'bezier' || !Array.isArray(after.nodes) : after.kind !== before.kind) throw new Error('Original symbol artwork kind changed.');
  if ((before.kind === 'brush' || before.contours !== undefined) && (!sameValue(before.nodes, after.nodes) || before.closed !== after.closed)) {
    throw new Error('Inactive symbol geometry changed.');
  }
  if (after.nodes !== undefined && after.points.length > 0) throw new Error('Unexpected symbol curve storage.');
  const removed = nodeCount(before) - nodeCount(after);
  if (removed <= 0) throw new Error('Symbol simplification did not reduce its changed artwork.');
  if (before.kind === 'brush') {
    if (!orderedSubset(after.points, before.points)) throw new Error('Original Brush samples changed.');
    if (!sameValue(after.points[0], before.points[0]) || !sameValue(after.points.at(-1), before.points.at(-1))) throw new Error('Original Brush endpoints changed.');
  } else if (!ownRingsClose(before)) {
    const [from, to] = [endAnchors(before), endAnchors(after)];
    const anchor = (point: PathPoint) => [point.x, point.y];
    if (!from || !to || !sameValue(anchor(from[0]), anchor(to[0])) || !sameValue(anchor(from[1]), anchor(to[1]))) throw new Error('Original line endpoints changed.');
  }
  return removed;
}

function findSymbol(project: Project, symbolId: string): SymbolDefinition | undefined {
  return (project.symbols ?? []).find((symbol) => symbol.id === symbolId);
}

/**
 * Checks the worker's answer to a captured request; answers a detached copy
 * of it, or throws the sentence of the first rule it breaks.
 */
export function checkSimplifyResponse(request: SymbolSimplifyRequest, response: unknown): SymbolSimplifyAnswer {
  if (
    !isPlainRecord(response) ||
    Object.keys(response).length !== 3 ||
    !('project' in response) ||
    !Array.isArray(response.selected) ||
    !response.selected.every((id) => typeof id === 'string') ||
    !Number.isSafeInteger(response.removed) ||
    (response.removed as number) < 0
  ) {
    throw new Error(INVALID_RESPONSE);
  }
  assertPlainData(response);
  const project = validateProject(response.project);
  const location = request.location;
  const symbol = findSymbol(project, request.symbolId);
  if (!location && (!symbol || symbol.timeline !== undefined || symbol.buttonStates !== undefined)) {
    throw new Error('Choose original static artwork or an explicit frame location.');
  }
  const resolved = captureSymbolRequest(request).context.selected;
  if (!sameValue(response.selected, resolved)) throw new Error('Original symbol selection changed.');
  const original = readSymbolArtworkAt(findSymbol(request.project, request.symbolId)!, location);
  let returned: Shape[];
  try {
    returned = symbol ? readSymbolArtworkAt(symbol, location) : [];
  } catch {
    throw new Error('Original symbol artwork changed.');
  }
  if (!symbol || returned.length !== original.length) throw new Error('Original symbol artwork changed.');
  const restored: Project = {
    ...project,
    symbols: project.symbols!.map((candidate) => (candidate === symbol ? writeSymbolArtworkAt(candidate, original, location) : candidate)),
  };
  if (!sameValue(restored, request.project)) throw new Error('Unrelated symbol project data changed.');
  const selected = new Set(resolved);
  let removed = 0;
  returned.forEach((shape, index) => {
    if (!sameValue(shape, original[index])) removed += checkChangedShape(original[index], shape, selected);
  });
  if (removed !== response.removed) throw new Error('Symbol vertex reduction count changed.');
  const answer = response as unknown as SymbolSimplifyAnswer;
  const clone = structuredClone(answer);
  checkDetached(answer, clone);
  if (!sameValue(clone, answer)) throw new Error('Symbol response changed after cloning.');
  return clone;
}
