// Copies of clipboard artwork ready to enter a key: new ids, an offset, and
// groups rebuilt under the destination's group scope. Groups that were
// entered when the artwork was copied are left behind; the groups below that
// depth come along, each old group id mapped to one new id. Plain functions:
// the store commands build on them.
import { cloneJson } from '../base/plainData';
import type { Project, Shape } from '../document/records';
import { inGroupScope, MAX_GROUP_DEPTH } from './selectionModel';

export const PASTE_MESSAGES = {
  symbolElsewhere: 'Paste symbol instances into an object layer in their source document.',
  tooDeep: 'Groups support at most 32 nested levels.',
  groupsOnMerge: 'Paste groups into an object drawing layer.',
  missingBitmap: 'Paste requires the source bitmap asset in this document.',
} as const;

/** Pasted artwork is moved this far from where it was copied; Paste in place moves it by nothing. */
export const PASTE_OFFSET = 16;

/** Artwork copied from a key: deep copies in stacking order and the number of entered group levels. */
export interface ArtworkClip {
  shapes: readonly Shape[];
  depth: number;
}

/** Deep copies of the shapes whose ids are given, in the key's stacking order. */
export function copyArtwork(shapes: readonly Shape[], ids: Iterable<string>, depth: number): ArtworkClip {
  const wanted = new Set(ids);
  return { shapes: shapes.filter((shape) => wanted.has(shape.id)).map((shape) => cloneJson(shape)), depth };
}

/**
 * Copies of the clip's shapes with new ids, moved by (dx, dy), their groups
 * the scope followed by their own groups below the copied depth with new ids.
 * A group blur follows its group when that group came along and is dropped
 * otherwise.
 */
export function rebuildArtwork(clip: ArtworkClip, scope: readonly string[], dx: number, dy: number, newId: () => string): Shape[] {
  const groups = new Map<string, string>();
  const fresh = (group: string) => groups.get(group) ?? (groups.set(group, newId()), groups.get(group) as string);
  return clip.shapes.map((shape) => {
    const copy = cloneJson(shape) as Shape;
    copy.id = newId();
    copy.x = shape.x + dx;
    copy.y = shape.y + dy;
    const own = (shape.groups ?? []).slice(clip.depth).map(fresh);
    const all = [...scope, ...own];
    if (all.length > MAX_GROUP_DEPTH) throw new Error(PASTE_MESSAGES.tooDeep);
    if (all.length > 0) copy.groups = all;
    else delete copy.groups;
    if (shape.groupBlur) {
      const group = groups.get(shape.groupBlur.group);
      if (group === undefined) delete copy.groupBlur;
      else copy.groupBlur = { ...shape.groupBlur, group };
    }
    return copy;
  });
}

/** The first refusal of pasting the shapes into the document on a layer of the mode, with the scope given. */
export function pasteRefusal(document: Project, shapes: readonly Shape[], merge: boolean, scope: readonly string[]): { message: string; status: boolean } | null {
  const symbols = new Set((document.symbols ?? []).map((symbol) => symbol.id));
  if (shapes.some((shape) => shape.kind === 'symbol' && (merge || shape.symbolId === undefined || !symbols.has(shape.symbolId)))) {
    return { message: PASTE_MESSAGES.symbolElsewhere, status: true };
  }
  if (merge && shapes.some((shape) => (shape.groups?.length ?? 0) > scope.length)) return { message: PASTE_MESSAGES.groupsOnMerge, status: true };
  const assets = new Set(document.assets.filter((asset) => asset.bitmap).map((asset) => asset.id));
  if (shapes.some((shape) => shape.bitmap && !assets.has(shape.bitmap.assetId))) return { message: PASTE_MESSAGES.missingBitmap, status: false };
  return null;
}

/** The key's shapes with the pasted ones inserted just above the topmost member of the scope (on top when it has none). */
export function insertAboveScope(shapes: readonly Shape[], pasted: readonly Shape[], scope: readonly string[]): Shape[] {
  let at = shapes.length;
  if (scope.length > 0) {
    for (let index = shapes.length - 1; index >= 0; index -= 1) {
      if (inGroupScope(shapes[index], scope)) {
        at = index + 1;
        break;
      }
    }
  }
  return [...shapes.slice(0, at), ...pasted, ...shapes.slice(at)];
}
