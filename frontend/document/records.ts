// The document model's record types: one plain JSON value per document.
import type { MotionEasing } from './easing';
import type {
  LiveMotionSpan,
  OpenMotionTween,
  RememberedMotionSpan,
} from './motionRecords';

export type Point = { x: number; y: number };
export type Matrix2 = [number, number, number, number];
export type Matrix = [number, number, number, number, number, number];

// How a symbol instance plays its timeline, and a button's state frames.
export type PlaybackMode = 'loop' | 'once' | 'single' | 'movie';

export interface SymbolPlayback {
  mode: PlaybackMode;
  firstFrame: number;
  keyframeCut?: true;
}

export interface ButtonStates {
  up: number;
  over: number;
  down: number;
  hit: number;
}

export type ShapeKind =
  | 'rectangle'
  | 'ellipse'
  | 'line'
  | 'path'
  | 'brush'
  | 'bezier'
  | 'polygon'
  | 'text'
  | 'symbol';

export type DrawingMode = 'object' | 'merge';

export interface PathPoint {
  x: number;
  y: number;
  pressure?: number;
  tiltX?: number;
  tiltY?: number;
  twist?: number;
}

export interface ContourPoint {
  x: number;
  y: number;
  in?: Point;
  out?: Point;
}

export interface GradientStop {
  offset: number;
  color: string;
  opacity?: number;
}

export interface Gradient {
  kind: 'linear' | 'radial';
  from: Point;
  to: Point;
  transform?: Matrix2;
  stops: GradientStop[];
}

export interface BitmapFill {
  assetId: string;
  x: number;
  y: number;
  width: number;
  height: number;
  repeat?: boolean;
  transform?: Matrix2;
}

export interface Tint {
  color: string;
  amount: number;
}

export interface GroupBlur {
  group: string;
  radius: number;
  blendMode?: string;
  tint?: Tint;
}

export interface BrushSettings {
  pressure: boolean;
  tilt: boolean;
  twist?: boolean;
  minimum: number;
  aspect: number;
  angle: number;
  response?: number;
  opacityProfile?: { minimum: number; response: number };
}

export interface TextRunStyle {
  bold?: boolean;
  italic?: boolean;
  font?: string;
  size?: number;
  color?: string;
  letterSpacing?: number;
  wordSpacing?: number;
  kerning?: 'auto' | 'normal' | 'none';
}

export interface TextRun {
  start: number;
  end: number;
  style: TextRunStyle;
}

export interface TextSettings {
  content: string;
  font: string;
  size: number;
  bold: boolean;
  italic: boolean;
  align: 'left' | 'center' | 'right';
  scaleX?: number;
  scaleY?: number;
  lineHeight?: number;
  direction?: 'ltr' | 'rtl';
  kerning?: 'auto' | 'normal' | 'none';
  wordSpacing?: number;
  letterSpacing?: number;
  wrapWidth?: number;
  runs?: TextRun[];
  input?: true;
  dynamicBinding?: string;
}

export interface BoneBinding {
  rigId: string;
  role: 'upper' | 'lower';
  start: 0 | 1;
  length: number;
}

export interface BoneAttachment {
  rigId: string;
  boneId: string;
  local: Matrix;
}

export interface Shape {
  id: string;
  kind: ShapeKind;
  x: number;
  y: number;
  width: number;
  height: number;
  rotation: number;
  strokeWidth: number;
  fill: string;
  stroke: string;
  points: PathPoint[];
  transform?: Matrix2;
  pivot?: Point;
  groups?: string[];
  controlBounds?: true;
  fillEnabled?: boolean;
  fillRule?: 'nonzero' | 'evenodd';
  opacity?: number;
  cornerRadius?: number;
  closed?: boolean;
  strokeCap?: 'butt' | 'round' | 'square';
  strokeJoin?: 'round' | 'bevel' | 'miter';
  drawingMode?: DrawingMode;
  contours?: ContourPoint[][];
  nodes?: ContourPoint[];
  gradient?: Gradient;
  bitmap?: BitmapFill;
  paintBrightness?: number;
  blendMode?: string;
  blurRadius?: number;
  tint?: Tint;
  groupBlur?: GroupBlur;
  brush?: BrushSettings;
  text?: TextSettings;
  symbolId?: string;
  instanceName?: string;
  symbolPlayback?: SymbolPlayback;
  instanceTint?: Tint;
  instanceBlend?: string;
  instanceBlur?: number;
  bone?: BoneBinding;
  boneAttachment?: BoneAttachment;
}

export interface LayerKey {
  frame: number;
  shapes: Shape[];
  openMotionTween?: OpenMotionTween;
}

export interface Layer {
  id: string;
  name: string;
  visible: boolean;
  locked: boolean;
  keys: LayerKey[];
  outline?: boolean;
  outlineColor?: string;
  guideLayer?: true;
  folderId?: string;
  drawingMode?: DrawingMode;
  motionSpans?: RememberedMotionSpan[];
  liveMotionSpans?: LiveMotionSpan[];
}

export interface LayerFolder {
  id: string;
  name: string;
  parentId?: string;
}

export interface LayerMask {
  maskLayerId: string;
  layerIds: string[];
}

export interface Guide {
  id: string;
  axis: 'x' | 'y';
  position: number;
}

export interface FrameLabel {
  frame: number;
  name: string;
}

export interface FrameComment {
  frame: number;
  text: string;
}

export interface FrameScript {
  frame: number;
  source: string;
}

export interface AudioClip {
  id: string;
  assetId: string;
  startFrame: number;
  offsetSamples: number;
  gain: number;
  fadeInSamples?: number;
  fadeOutSamples?: number;
}

export interface OpacityKey {
  frame: number;
  opacity: number;
  ease?: 'linear' | 'hold' | MotionEasing;
}

export interface OpacityBinding {
  layerId: string;
  shapeId: string;
  start: number;
  end: number;
  keys: OpacityKey[];
}

export interface BitmapAssetInfo {
  name: string;
  width: number;
  height: number;
  dataUrl?: string;
}

export interface AudioAssetInfo {
  name: string;
  format: 'pcm16-wav';
  sampleRate: number;
  channels: 1 | 2;
  frames: number;
}

export interface FontAssetInfo {
  family: string;
  name: string;
  bytes: number;
  dataUrl?: string;
}

export interface Asset {
  id: string;
  path: string;
  bitmap?: BitmapAssetInfo;
  audio?: AudioAssetInfo;
  font?: FontAssetInfo;
}

export interface SymbolBaseLayer {
  name: string;
  visible: boolean;
  locked: boolean;
  outline?: boolean;
  outlineColor?: string;
}

export interface SymbolTimelineRecord {
  duration: number;
  keys: LayerKey[];
  layers?: Layer[];
  motionSpans?: RememberedMotionSpan[];
  frameScripts?: FrameScript[];
  frameLabels?: FrameLabel[];
  frameComments?: FrameComment[];
  layerMasks?: LayerMask[];
}

export interface SymbolDefinition {
  id: string;
  name: string;
  width: number;
  height: number;
  shapes: Shape[];
  openMotionTween?: OpenMotionTween;
  baseLayer?: SymbolBaseLayer;
  timeline?: SymbolTimelineRecord;
  buttonStates?: ButtonStates;
  defaultPlayback?: 'loop' | 'movie';
  multiFramePivot?: Point;
}

export type LibraryItemKind = 'symbol' | 'bitmap' | 'audio';

export interface LibraryLink {
  kind: LibraryItemKind;
  id: string;
  name: string;
}

export interface LibraryFolder {
  id: string;
  name: string;
  parentId?: string;
}

export interface LibraryItemLocation {
  kind: LibraryItemKind;
  id: string;
  folderId: string;
}

/** The timeline fields of one scene, in their fixed order. */
export const SCENE_TIMELINE_FIELDS = [
  'layers',
  'duration',
  'folders',
  'layerMasks',
  'guides',
  'frameLabels',
  'frameComments',
  'frameScripts',
  'audioClips',
  'opacityBindings',
  'multiFramePivot',
] as const;

export type SceneTimelineField = (typeof SCENE_TIMELINE_FIELDS)[number];

/** The per-timeline tables a document and each of its scenes carry. */
export interface TimelineTables {
  folders?: LayerFolder[];
  layerMasks?: LayerMask[];
  guides?: Guide[];
  frameLabels?: FrameLabel[];
  frameComments?: FrameComment[];
  frameScripts?: FrameScript[];
  audioClips?: AudioClip[];
  opacityBindings?: OpacityBinding[];
  multiFramePivot?: Point;
}

export interface SceneTimeline extends TimelineTables {
  layers?: Layer[];
  duration?: number;
}

export interface SceneEntry {
  id: string;
  name: string;
  data?: SceneTimeline;
}

export interface SceneCatalog {
  activeId: string;
  entries: SceneEntry[];
}

export interface Project extends TimelineTables {
  schemaVersion: 59 | 60 | 61;
  id: string;
  name: string;
  width: number;
  height: number;
  fps: number;
  background: string;
  duration: number;
  layers: Layer[];
  assets: Asset[];
  symbols?: SymbolDefinition[];
  libraryLinks?: LibraryLink[];
  libraryFolders?: LibraryFolder[];
  libraryItems?: LibraryItemLocation[];
  scenes?: SceneCatalog;
}

/** Largest magnitude of a model number. */
export const MODEL_NUMBER_LIMIT = 10_000_000;

/** Finite and at most 10,000,000 in absolute value. */
export function isModelNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && Math.abs(value) <= MODEL_NUMBER_LIMIT;
}

const colourPattern = /^#[0-9a-fA-F]{6}$/;
/** "#" followed by exactly six hexadecimal digits. */
export function isColour(value: unknown): value is string {
  return typeof value === 'string' && colourPattern.test(value);
}

export function isIntegerIn(value: unknown, min: number, max: number): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max;
}

export function isNumberIn(value: unknown, min: number, max: number): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value >= min && value <= max;
}

export function isSafeInteger(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value);
}
