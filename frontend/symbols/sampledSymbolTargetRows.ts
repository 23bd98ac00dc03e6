// The rows of the sampled symbol stage's target editors: the kinds of target,
// the refs, drafts and options an editor holds, and what one row of the
// target table and of the drag table provides. Route editors are rows of the
// same shape.
import type { Point, SymbolDefinition } from '../document/records';
import type { SampledSymbolCapture } from './sampledSymbol';
import type { SampledOwner } from './sampledSymbolStage';

export type RouteTargetKind = 'group-pivot' | 'root-waypoint' | 'group-waypoint' | 'root-trajectory' | 'group-trajectory';

export type TargetKind = 'node' | 'tangent' | 'compound-anchor' | 'compound-tangent' | 'pivot' | RouteTargetKind;

/** Which target of the pick an editor addresses; 0-based numbers. */
export interface TargetRef {
  contour?: number;
  node?: number;
  part?: 'in' | 'out';
  /** A saved waypoint of a route editor. */
  index?: number;
}

/** Draft values by field name, in document units. */
export type TargetDrafts = Readonly<Record<string, number>>;

/** Editor settings a preparation depends on. */
export interface TargetSettings {
  coupled: boolean;
}

/** What a target resolves to: the capture's owner and the original values of the editor's fields. */
export interface ResolvedTarget {
  owner: SampledOwner;
  original: TargetDrafts;
  /** A handle whose node has both handles, so a coupled edit can align the other one. */
  paired?: boolean;
  /** A group pivot every member already turns about exactly, so only another point is a change. */
  exact?: boolean;
  /** Where a route's recipe leader starts and ends: waypoints and cubic controls are offsets from them. */
  origin?: Point;
  end?: Point;
}

export interface ChosenTarget extends ResolvedTarget {
  kind: TargetKind;
  /** The pick ([layer id, shape id] as JSON) and the group mode it was chosen under. */
  pick: string;
  groups: boolean;
  ref: TargetRef;
}

export interface PickedUnit {
  layerId: string;
  shapeId: string;
}

export interface TargetRow {
  kind: TargetKind;
  /** Works on the picked complete group (else on the picked unit). */
  group: boolean;
  fields: readonly string[];
  resolve(capture: SampledSymbolCapture, pick: PickedUnit, ref: TargetRef): ResolvedTarget;
  /** Whether the drafts are a change that Preview and publish act on. */
  changes(target: ChosenTarget, drafts: TargetDrafts, settings: TargetSettings): boolean;
  prepare(capture: SampledSymbolCapture, target: ChosenTarget, drafts: TargetDrafts, settings: TargetSettings): SymbolDefinition;
  /** No target or no usable change. */
  refused: string;
  /** The pick, target or drafts moved while a preparation ran. */
  targetChanged: string;
  /** The target no longer resolves to the owner it was chosen with. */
  ownerChanged: string;
  /** The pick or mode moved while the target was being read; defaults to `targetChanged`. */
  selectionChanged?: string;
  previewStatus: string;
  previewLabel: string;
  publishLabel: string;
  /** Choosing the target from the form turns off every canvas drag and handle option. */
  clearsCanvasOptions?: boolean;
  /** The refusal of a choice without a pick or in the other mode; defaults to the pick and `refused` refusals. */
  wrongMode?: string;
  /** The button that chooses the target from the form, for editors without a target number. */
  selectLabel?: string;
  /** The label of the coupling option of a handle editor. */
  coupling?: string;
}

export interface TargetOptions {
  drag: boolean;
  author: boolean;
  paired: boolean;
  coupled: boolean;
  /** Which cubic control a trajectory editor's drag moves. */
  role?: 'start' | 'end';
}

export interface TargetEditorState {
  target: ChosenTarget | null;
  drafts: TargetDrafts;
  /** Raised by every typed change of a draft or a choice of target. */
  inputs: number;
  options: TargetOptions;
  /** Raised by every switch of an option. */
  policy: number;
}

export interface TargetDragMessages {
  /** The press finds no chosen target of the current pick. */
  press: string;
  /** The canvas box at the press is not the canvas box now. */
  view: string;
  /** A step finds the drag's settings, drafts, box or pointer capture changed. */
  lost: string;
  /** The target no longer resolves to its owner. */
  owner: string;
  /** A preview request for anything but the current drag and position. */
  preview: string;
  /** A pointer position that gives non-finite drafts. */
  pointer: string;
  /** The author option went off while a release was being authored. */
  authoring: string;
}

/** A point the canvas offers for one target of the pick, in document coordinates; a handle with its anchor. */
export interface TargetMarker {
  kind: TargetKind;
  ref: TargetRef;
  point: Point;
  anchor?: Point;
}

export interface TargetDragRow {
  kind: TargetKind;
  option: string;
  author: string;
  /** The author option that counts while the editor's coupling is on. */
  pairedAuthor?: string;
  /** Names the point in "Foreground artwork owns this … position.". */
  noun: string;
  dragging: { authoring: string; explicit: string };
  released: string;
  messages: TargetDragMessages;
  /** The two draft fields the pointer moves. */
  axes(options: TargetOptions): readonly [string, string];
  /** Where drafts show on the canvas, in document coordinates. */
  at(target: ChosenTarget, drafts: TargetDrafts, options: TargetOptions): Point;
  /** The markers this kind offers on the pick. */
  markers(capture: SampledSymbolCapture, pick: PickedUnit, editor: TargetEditorState): TargetMarker[];
  /** While its target is chosen, every press belongs to this editor. */
  ownsCanvas?: boolean;
}
