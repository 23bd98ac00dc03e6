// Onion skins: which neighbouring frames are ghosted, how strongly, and their
// artwork; a frame inside a live tween shows the tween's in-between artwork.
import { keyAtFrame } from '../document/project';
import type { Layer, Project, Shape } from '../document/records';
import { layerArtworkAt } from './frameArtwork';

export interface OnionSkinSettings {
  enabled: boolean;
  before: number;
  after: number;
  /** 0..0.8 (the panel shows percent). */
  opacity: number;
  fade: boolean;
  keyExposuresOnly: boolean;
  activeLayerOnly: boolean;
  outline: boolean;
  tint: boolean;
  pastColor: string;
  futureColor: string;
}

export const defaultOnionSkinSettings: Readonly<OnionSkinSettings> = Object.freeze({
  enabled: false,
  before: 1,
  after: 0,
  opacity: 0.18,
  fade: true,
  keyExposuresOnly: false,
  activeLayerOnly: false,
  outline: false,
  tint: false,
  pastColor: '#ff0000',
  futureColor: '#00ff00',
});

export interface OnionFrame {
  frame: number;
  opacity: number;
  side: 'past' | 'future';
  shapes: Shape[];
}

function clampCount(value: number): number {
  const n = Math.floor(value);
  return Number.isFinite(n) ? Math.min(12, Math.max(0, n)) : 0;
}

function onionLayers(project: Project, activeLayerId: string | undefined, activeOnly: boolean): Layer[] {
  return project.layers.filter((layer) => layer.visible && (!activeOnly || layer.id === activeLayerId));
}

/** Key frames at which some layer shows another key than at `frame`. */
function exposureFrames(layers: readonly Layer[], frame: number, duration: number): number[] {
  const current = layers.map((layer) => keyAtFrame(layer, frame));
  const frames = new Set<number>();
  for (const layer of layers) for (const key of layer.keys) if (key.frame >= 0 && key.frame < duration) frames.add(key.frame);
  return [...frames]
    .filter((at) => at !== frame && layers.some((layer, index) => keyAtFrame(layer, at) !== current[index]))
    .sort((a, b) => a - b);
}

/** The ghosted frames around `frame`: past side first, farthest first on each side. */
export function onionFrames(project: Project, frame: number, settings: OnionSkinSettings, activeLayerId?: string): OnionFrame[] {
  const before = clampCount(settings.before);
  const after = clampCount(settings.after);
  const opacity = Math.min(0.8, Math.max(0, Number.isFinite(settings.opacity) ? settings.opacity : 0));
  const layers = onionLayers(project, activeLayerId, settings.activeLayerOnly);
  if (layers.length === 0 || opacity === 0) return [];
  let past: number[];
  let future: number[];
  if (settings.keyExposuresOnly) {
    const exposures = exposureFrames(layers, frame, project.duration);
    past = exposures.filter((at) => at < frame).reverse().slice(0, before);
    future = exposures.filter((at) => at > frame).slice(0, after);
  } else {
    past = [];
    for (let i = 1; i <= before && frame - i >= 0; i += 1) past.push(frame - i);
    future = [];
    for (let i = 1; i <= after && frame + i < project.duration; i += 1) future.push(frame + i);
  }
  const entry = (at: number, index: number, side: 'past' | 'future'): OnionFrame => ({
    frame: at,
    opacity: settings.fade ? opacity / (index + 1) : opacity,
    side,
    shapes: layers.flatMap((layer) => layerArtworkAt(project, layer, at)),
  });
  const pastEntries = past.map((at, index) => entry(at, index, 'past')).reverse();
  const futureEntries = future.map((at, index) => entry(at, index, 'future')).reverse();
  return [...pastEntries, ...futureEntries];
}
