// Saved layer masks: each mask layer hides or shows the run of layers directly
// below it. The check answers the frozen mask list.
import { isOwnDataField, isDenseDataArray, isPlainRecord } from '../base/plainData';
import type { LayerMask } from './records';

export type ValidatedMasks = readonly Readonly<{ maskLayerId: string; layerIds: readonly string[] }>[];

const none: ValidatedMasks = Object.freeze([]);

/** Checks the owner's `layerMasks` against its `layers`; absent or undefined passes. */
export function validateLayerMasks(owner: object, layers: unknown): ValidatedMasks {
  if (!Object.prototype.hasOwnProperty.call(owner, 'layerMasks')) return none;
  if (!isOwnDataField(owner, 'layerMasks')) throw new Error('Saved masks require original data.');
  const list = (owner as { layerMasks?: unknown }).layerMasks;
  if (list === undefined) return none;
  if (!isDenseDataArray(list)) throw new Error('Invalid saved mask list.');
  for (const mask of list) {
    if (!isPlainRecord(mask) || Object.keys(mask).length !== 2) throw new Error('Invalid saved mask.');
    if (Object.getOwnPropertyNames(mask).some((key) => !isOwnDataField(mask, key))) {
      throw new Error('Saved masks require original data.');
    }
    if (Object.prototype.hasOwnProperty.call(mask, 'layerIds') && !isDenseDataArray(mask.layerIds)) {
      throw new Error('Invalid saved mask members.');
    }
  }
  if (!Array.isArray(layers) || list.length > layers.length) throw new Error('Choose explicit original layer masks.');
  const index = new Map<string, number>();
  const folders: (string | undefined)[] = [];
  layers.forEach((layer: unknown, i: number) => {
    if (!isPlainRecord(layer) || !isOwnDataField(layer, 'id') || typeof layer.id !== 'string' || layer.id === '') {
      throw new Error('Mask layer ownership requires original data identities.');
    }
    const folderId = layer.folderId;
    if (folderId !== undefined && (typeof folderId !== 'string' || folderId === '')) {
      throw new Error('Mask layer ownership requires original data identities.');
    }
    if (index.has(layer.id)) throw new Error('Mask layer identities must be unique.');
    index.set(layer.id, i);
    folders.push(folderId as string | undefined);
  });
  const maskLayers = new Set<string>();
  const masked = new Set<string>();
  const result: Readonly<{ maskLayerId: string; layerIds: readonly string[] }>[] = [];
  for (const mask of list as Record<string, unknown>[]) {
    if (!Object.prototype.hasOwnProperty.call(mask, 'maskLayerId') || !Object.prototype.hasOwnProperty.call(mask, 'layerIds')) {
      throw new Error('A mask request needs only an original source and target layers.');
    }
    const maskLayerId = mask.maskLayerId;
    if (typeof maskLayerId !== 'string' || maskLayerId === '') throw new Error('Missing original mask layer.');
    const position = index.get(maskLayerId);
    if (position === undefined || maskLayers.has(maskLayerId)) {
      throw new Error('Choose a unique original mask above its targets.');
    }
    maskLayers.add(maskLayerId);
    const layerIds = mask.layerIds as unknown[];
    if (layerIds.length === 0 || layerIds.length > position) throw new Error('Choose a complete nonempty mask target run.');
    const first = position - layerIds.length;
    layerIds.forEach((id, offset) => {
      if (
        typeof id !== 'string' ||
        id === '' ||
        index.get(id) !== first + offset ||
        masked.has(id) ||
        folders[first + offset] !== folders[position]
      ) {
        throw new Error('Mask targets must be distinct, contiguous original layers in the same folder.');
      }
      masked.add(id);
    });
    result.push(Object.freeze({ maskLayerId, layerIds: Object.freeze([...(layerIds as string[])]) }));
  }
  return Object.freeze(result);
}

/** True when some mask targets another mask layer. */
export function hasNestedMasks(masks: readonly LayerMask[]): boolean {
  const maskLayers = new Set(masks.map((mask) => mask.maskLayerId));
  return masks.some((mask) => mask.layerIds.some((id) => maskLayers.has(id)));
}
