// What a symbol artwork editor is given: the artwork model, the surrounding
// scene, the drawing settings shared with the main editor, the dialog's or
// workspace's callbacks and the view it opens with; and the canvas tools its
// tool list offers.
import type { Signal } from '@preact/signals';
import type { Asset, SymbolDefinition } from '../document/records';
import type { ArtworkToolId } from '../symbols/artworkGestures';
import type { SymbolArtworkModel } from '../symbols/symbolArtworkModel';
import type { SymbolEditContext } from '../symbols/symbolEditContext';
import type { SymbolEditorView } from '../symbols/symbolEditorView';
import type { SymbolPenSettings } from '../symbols/symbolPenTool';
import type { StageCamera } from '../symbols/symbolSession';
import type { PlaybackTrack } from '../symbols/symbolWorkspaceModel';
import type { BrushOptions, BrushPreferences } from '../tools/brushTool';
import type { EditorPreferences } from './editorPreferences';

/** The tools of the artwork editor's tool list. */
export type SymbolCanvasTool = ArtworkToolId;

/** The drawing settings shared with the main editor. */
export interface SharedDrawing {
  fill: { value: string };
  stroke: { value: string };
  lineWidth: { value: number };
  /** The user's brush preferences and the window's brush options; absent, the default preferences and fresh options. */
  brush?: { preferences(): BrushPreferences; options: BrushOptions };
  /** The main Pen's "Smooth anchors on finish" and the snap settings; absent, fresh options without snapping. */
  pen?: SymbolPenSettings;
}

export interface SymbolArtworkEditorProps {
  model: SymbolArtworkModel;
  context?: SymbolEditContext;
  symbols: readonly SymbolDefinition[];
  assets: readonly Asset[];
  drawing: SharedDrawing;
  embedded: boolean;
  readOnly?: boolean;
  outline?: string | null;
  /** Shows the nested symbol's definition; absent when navigation is not offered. */
  navigate?: (instanceId: string) => void;
  returnName?: string;
  returnTo?: () => void;
  /** The dialog's buttons. */
  onApply?: () => void;
  onCancel?: () => void;
  isolated?: boolean;
  /** The visible layers' artwork shown read-only during the workspace's preview playback, in place of the editor's own. */
  playbackTracks?: readonly PlaybackTrack[];
  /** Screen position of the instance's origin and the stage zoom when an in-place edit opened. */
  stageCamera?: StageCamera;
  /** The edit shows its instance's surrounding stage ("Fit" shows the whole stage); defaults to having a context. */
  inPlace?: boolean;
  /** The main editor's wheel, touch and zoom preferences. */
  navigation?: ViewPreferences;
  /** The viewport shared with the workspace, so it stays when the editor of another frame or layer takes over; null until first shown. */
  viewport?: Signal<SymbolEditorView | null>;
}

/** What of the main editor's preferences the view follows. */
export type ViewPreferences = Pick<EditorPreferences, 'wheelZoom' | 'pinchZoom' | 'singleTouch' | 'minCanvasZoom' | 'maxCanvasZoom'>;
