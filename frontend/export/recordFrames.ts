// Frames of an exported animation drawn from its compiled record: each
// layer's held key, movie clips expanded at their clocks' frames from their
// compiled frames, shared symbols placed from their poses and bound opacities
// read from their channels, then painted by the stage's layer and mask
// compositor.
import { keyAtFrame } from '../document/project';
import type { Layer, Project, Shape } from '../document/records';
import { createNestedMovieClock, movieTreeOf } from '../motion/movieClock';
import { bindingAt, bindingOpacityAt } from '../motion/stageOpacity';
import {
  expandSymbolArtwork,
  graphicSymbolFrame,
  movieInstancePath,
  placeSymbolShapes,
  type ArtworkDefinition,
  type ArtworkSource,
  type PresentationClockRecord,
  type RenderItem,
} from '../motion/symbolPlayback';
import { drawCompositeFrame, type PreparedItems } from '../stage/frameArtwork';
import type { ShapePainter } from '../stage/layerMasks';
import { paintItemsFromRenderList } from '../stage/paintItems';
import type { Context2D } from '../stage/scratchCanvas';
import type { AnimationRecord, MovieFrames, OpacityOwner, RecordGroup, RecordItem, RecordShape, SharedPlacement } from './animationRecord';

/** The compiled symbols of movie clips as the symbol expander reads them. */
function movieSource(record: AnimationRecord): ArtworkSource {
  const definitions = new Map<string, ArtworkDefinition>();
  const entry = (frames: MovieFrames): ArtworkDefinition => ({
    id: frames.symbolId,
    width: frames.width,
    height: frames.height,
    button: frames.button === true,
    masks: frames.masks,
    layersAt(elapsed, playback) {
      const local = frames.timeline ? graphicSymbolFrame(frames.frames.length, playback.mode, playback.firstFrame, elapsed) : 0;
      return frames.poses[frames.frames[local]];
    },
  });
  for (const frames of record.movieFrames) definitions.set(frames.symbolId, entry(frames));
  return { definition: (id) => definitions.get(id) };
}


const isGroup = (item: RecordItem): item is RecordGroup => item.kind === 'masked-symbol';
const isShared = (item: RecordItem): item is SharedPlacement => item.kind === 'shared';

/** Draws frames of a record on a 2D context, its movie clocks running with the played position. */
export function createRecordFrames(record: AnimationRecord, paintShape: ShapePainter) {
  const source = movieSource(record);
  let clock = createNestedMovieClock(movieTreeOf(record.clockPlan));
  const channels = record.opacityChannels ?? [];
  const shell = { ...record, layers: record.layers.map((layer) => ({ ...layer, keys: [] })) } as unknown as Project;

  /** A bound shape's opacity at the frame: its active binding's, else its own. */
  const bound = (shape: RecordShape, owner: OpacityOwner, frame: number): Shape => {
    const { opacityOwner: _owner, ...plain } = shape;
    const binding = bindingAt(channels[owner.channel].bindings, frame);
    const value = binding && binding.end >= frame ? bindingOpacityAt(binding, frame, record.duration) : owner.base;
    const drawn = plain as Shape;
    if (value === undefined || value === (owner.base ?? 1)) {
      if (owner.base === undefined) delete drawn.opacity;
      else drawn.opacity = owner.base;
    } else drawn.opacity = value;
    return drawn;
  };

  /** A shared placement's leaves at the frame. */
  const sharedLeaves = (item: SharedPlacement, clocks: PresentationClockRecord): Shape[] => {
    const artwork = record.sharedArtwork![item.sharedSymbol];
    const count = artwork.frames.length;
    const local = item.movieId !== undefined ? ((item.firstFrame ?? 0) + (clocks[item.movieId] ?? 0)) % count : (item.localFrame ?? 0);
    const instance = { id: item.id, groups: item.groups, opacity: item.opacity } as Shape;
    return placeSymbolShapes(artwork.poses[artwork.frames[local]], instance, item.placement, item.id);
  };

  /** A layer's items at the frame as the expander's render list. */
  const layerItems = (layer: AnimationRecord['layers'][number], frame: number, clocks: PresentationClockRecord): RenderItem[] => {
    const movieFrame = (instance: Shape) => clocks[movieInstancePath(layer.id, instance)] ?? 0;
    const flat = (items: readonly RecordItem[]): Shape[] =>
      items.flatMap((item): Shape[] => {
        if (isGroup(item)) return [];
        if (isShared(item)) return sharedLeaves(item, clocks);
        if (item.kind === 'symbol') return expandSymbolArtwork(source, [item], 0, movieFrame);
        return [item.opacityOwner ? bound(item, item.opacityOwner, frame) : item];
      });
    const list: RenderItem[] = [];
    for (const item of keyAtFrame(layer as unknown as Layer, frame).shapes as RecordItem[]) {
      if (isGroup(item)) list.push({ ...item, layers: item.layers.map((inner) => ({ layerId: inner.layerId, shapes: flat(inner.shapes) })) });
      else if (item.kind === 'symbol') expandSymbolArtwork(source, [item], 0, movieFrame, undefined, undefined, list);
      else list.push(...flat([item]));
    }
    return list;
  };

  return {
    /** Restarts the movie clocks, for a caller whose positions went back. */
    reset() {
      clock = createNestedMovieClock(movieTreeOf(record.clockPlan));
    },
    /** Draws the frame with the movie clocks at `seconds` and the played `position`. */
    draw(context: Context2D, frame: number, position: number, seconds: number): void {
      const clocks = clock.sample(frame, seconds, position);
      const prepared = new Map<string, { items: ReturnType<typeof paintItemsFromRenderList> }>();
      for (const layer of record.layers) {
        if (!layer.visible || layer.keys.length === 0) continue;
        prepared.set(layer.id, { items: paintItemsFromRenderList(layerItems(layer, frame, clocks)) });
      }
      drawCompositeFrame(context, shell, frame, {}, prepared as PreparedItems, paintShape);
    },
  };
}
