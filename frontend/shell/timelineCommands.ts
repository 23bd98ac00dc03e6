// The commands of the timeline's layers, folders and frame ranges: the layer
// and folder context menus, the Layer organization block and the frame
// commands of the Insert menu and the timeline context menu. Each runs one
// timeline edit on the open document.
import type { EditorStore } from '../document/editorStore';
import type { Layer } from '../document/records';
import { DURATION_LIMIT } from '../timeline/frameExposure';
import { LAYER_LIMIT, hasLiveSpans } from '../timeline/layerOperations';
import { offeredLayerTypes } from '../timeline/layerProperties';
import { maskGroupOf, maskOf } from '../timeline/layerRoles';
import {
  copyFramesEdit,
  cutFramesEdit,
  deleteFramesEdit,
  deleteLayerEdit,
  distributeLayerEdit,
  duplicateLayerEdit,
  folderLayersEdit,
  insertFrameEdit,
  keyframeEdit,
  removeKeyframesEdit,
  layerVisibilityModeEdit,
  moveLayerToEdgeEdit,
  moveLayerStepEdit,
  pasteFramesEdit,
  removeFolderEdit,
  setLayerMaskTypeEdit,
  toggleGuideLayerEdit,
  toggleLayerEdit,
} from '../timeline/timelineEdits';
import { animatedFramesClipboard, framesClipboard, liveFutureCell, selectedFrames, timelineView } from '../timeline/timelineState';
import { copyFrameJson, insertFrameJson, type TextClipboard } from '../timeline/framesJson';
import { convertToTweenCommand, openTweenKey, type TweenKind } from '../timeline/tweenCommands';
import { openTweenAtFrame, tweenAtFrame, tweenKind } from '../motion/timelineTweens';
import { shapeHintsTweenAt } from '../timeline/shapeHints';
import { convertSelectionToSymbol } from '../symbols/symbolModel';
import { setSelection } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import { shellStageTools } from './stageTools';
import type { CommandContext, EditorCommand } from './editorCommand';
import { heldBecause, REASON_LAYER_LOCKED } from './commandReasons';
import { editorBusy } from './shellState';

const current = (context: CommandContext): EditorStore => context.shell.current.value;
// A symbol edited in place is edited with the whole editor: the timeline's commands work on its scene.
const busy = (context: CommandContext) => editorBusy(context.shell, { allowSymbolScope: true });

function activeLayer(context: CommandContext): Layer | undefined {
  const state = current(context).state;
  return state.document.value.layers.find((layer) => layer.id === state.activeLayerId.value);
}

/** A command on the current layer: disabled while the editor is busy, without a current layer, or when `blocked` says so. */
/** An in-place symbol scope is open: the document is the symbol's scene, whose first layer is its "@base" artwork layer. */
const inScope = (context: CommandContext) => context.shell.mode.session('symbolInPlace').value;
/** The scene's "@base" layer keeps its place at the bottom of the layer list. */
const scopeBase = (layer: Layer, context: CommandContext) => inScope(context) && doc(context).layers[0] === layer;

function layerCommand(
  id: string,
  label: string | ((layer: Layer | undefined, context: CommandContext) => string),
  run: (store: EditorStore, layer: Layer) => void,
  blocked: (layer: Layer, context: CommandContext) => boolean = () => false,
): EditorCommand {
  return {
    id,
    label: typeof label === 'string' ? label : (context) => label(activeLayer(context), context),
    disabled: (context) => {
      const layer = activeLayer(context);
      return busy(context) || !layer || blocked(layer, context);
    },
    run: (context) => {
      const layer = activeLayer(context);
      if (layer && !busy(context)) run(current(context), layer);
    },
  };
}

const doc = (context: CommandContext) => current(context).state.document.value;

export const layerCommands: readonly EditorCommand[] = [
  {
    id: 'layerProperties',
    label: 'Layer properties…',
    disabled: (context) => busy(context) || !activeLayer(context),
    run: (context) => {
      const shell = context.shell;
      shell.openMenu.value = null;
      shell.dialogReturn.value = context.origin;
      shell.dialog.value = 'layerProperties';
    },
  },
  layerCommand(
    'layerGuide',
    (layer) => (layer?.guideLayer === true ? 'Convert to normal layer' : 'Convert to guide layer'),
    (store, layer) => toggleGuideLayerEdit(store, layer.id),
    (layer, context) => maskGroupOf(doc(context), layer.id) !== undefined,
  ),
  layerCommand(
    'layerMask',
    (layer, context) => (layer && maskOf(doc(context), layer.id) ? 'Convert to normal layer' : 'Convert to mask layer'),
    (store, layer) => setLayerMaskTypeEdit(store, layer.id, !maskOf(store.state.document.value, layer.id)),
    (layer, context) => !offeredLayerTypes(doc(context), layer, false).includes('mask'),
  ),
  layerCommand('duplicateLayer', 'Duplicate layer', (store, layer) => duplicateLayerEdit(store, layer.id), (layer, context) => doc(context).layers.length >= LAYER_LIMIT || hasLiveSpans(layer)),
  layerCommand('distributeLayer', 'Distribute artwork to layers', (store, layer) => distributeLayerEdit(store, layer.id), (layer) => !layer.visible || layer.locked),
  layerCommand('hideLayer', (layer) => (layer?.visible === false ? 'Show layer' : 'Hide layer'), (store, layer) => toggleLayerEdit(store, layer.id, 'visible')),
  layerCommand('lockLayer', (layer) => (layer?.locked ? 'Unlock layer' : 'Lock layer'), (store, layer) => toggleLayerEdit(store, layer.id, 'locked')),
  layerCommand('layerToTop', 'Move layer to top', (store, layer) => moveLayerToEdgeEdit(store, layer.id, 'top'), (layer, context) => doc(context).layers.at(-1) === layer || scopeBase(layer, context)),
  layerCommand('layerToBottom', 'Move layer to bottom', (store, layer) => moveLayerToEdgeEdit(store, layer.id, 'bottom'), (layer, context) => doc(context).layers[0] === layer || scopeBase(layer, context) || inScope(context)),
  layerCommand('showOnlyLayer', 'Show only this layer', (store, layer) => layerVisibilityModeEdit(store, layer.id, 'solo')),
  layerCommand('showAllLayers', 'Show all layers', (store, layer) => layerVisibilityModeEdit(store, layer.id, 'show')),
  layerCommand('lockOtherLayers', 'Lock other layers', (store, layer) => layerVisibilityModeEdit(store, layer.id, 'lockOthers')),
  layerCommand('unlockAllLayers', 'Unlock all layers', (store, layer) => layerVisibilityModeEdit(store, layer.id, 'unlock')),
  layerCommand('layerUp', 'Move layer up', (store, layer) => moveLayerStepEdit(store, layer.id, 'up'), (layer, context) => doc(context).layers.at(-1) === layer || scopeBase(layer, context)),
  layerCommand('layerDown', 'Move layer down', (store, layer) => moveLayerStepEdit(store, layer.id, 'down'), (layer, context) => doc(context).layers[0] === layer || (inScope(context) && doc(context).layers[1] === layer)),
  layerCommand('deleteLayer', 'Delete layer', (store, layer) => deleteLayerEdit(store, layer.id), (layer, context) => layer.locked || doc(context).layers.length < 2 || scopeBase(layer, context)),
];

/** The layer organization block, in order. */
export const layerOrganizationCommandIds = [
  'duplicateLayer', 'distributeLayer', 'layerToTop', 'layerToBottom', 'showOnlyLayer', 'showAllLayers', 'lockOtherLayers', 'unlockAllLayers',
] as const;

/** A command on the folder whose row menu is open. */
function folderCommand(id: string, label: string, run: (store: EditorStore, folderId: string) => void): EditorCommand {
  const chosenFolder = (context: CommandContext) => {
    const chosen = timelineView(current(context)).folderId.value;
    return chosen !== null && (doc(context).folders ?? []).some((folder) => folder.id === chosen) ? chosen : null;
  };
  // A symbol's timeline keeps no layer folders: they stay closed while a symbol is edited in place.
  const blocked = (context: CommandContext) => editorBusy(context.shell);
  return {
    id,
    label,
    disabled: (context) => blocked(context) || chosenFolder(context) === null,
    run: (context) => {
      const chosen = chosenFolder(context);
      if (chosen !== null && !blocked(context)) run(current(context), chosen);
    },
  };
}

export const folderCommands: readonly EditorCommand[] = [
  folderCommand('folderShow', 'Show folder layers', (store, id) => folderLayersEdit(store, id, 'show')),
  folderCommand('folderHide', 'Hide folder layers', (store, id) => folderLayersEdit(store, id, 'hide')),
  folderCommand('folderLock', 'Lock folder layers', (store, id) => folderLayersEdit(store, id, 'lock')),
  folderCommand('folderUnlock', 'Unlock folder layers', (store, id) => folderLayersEdit(store, id, 'unlock')),
  folderCommand('folderRemove', 'Remove folder, keep layers', (store, id) => removeFolderEdit(store, id)),
];

const selectionLocked = heldBecause('A layer of the selected frames is locked. Unlock it in the timeline first.', (context) => {
  const layers = doc(context).layers;
  return selectedFrames(current(context)).layerIds.some((id) => layers.find((layer) => layer.id === id)?.locked !== false);
});
const currentLayerLocked = heldBecause(REASON_LAYER_LOCKED, (context) => activeLayer(context)?.locked !== false);
const timelineFull = heldBecause(`The timeline already has the most frames it can hold (${DURATION_LIMIT}).`, (context) => doc(context).duration >= DURATION_LIMIT);
const firstFrameOnly = heldBecause('The first frame always keeps its keyframe.', (context) => selectedFrames(current(context)).end === 0);
const noCopiedFrames = heldBecause('Copy or cut frames of this document first.', (context) => (animatedFramesClipboard.value ?? framesClipboard.value)?.projectId !== doc(context).id);

/** Frame commands; the Insert menu's "Frame" is never disabled and refuses itself while the editor is busy. */
export const frameCommands: readonly EditorCommand[] = [
  { id: 'frame', label: 'Frame', shortcut: 'frame', run: (context) => void (busy(context) || insertFrameEdit(current(context))) },
  {
    id: 'timelineInsertFrame',
    label: 'Insert frame',
    disabled: (context) => busy(context) || timelineFull(context) || currentLayerLocked(context),
    run: (context) => insertFrameEdit(current(context)),
  },
  {
    id: 'removeFrames',
    label: 'Delete frames',
    shortcut: 'removeFrames',
    disabled: (context) => busy(context) || selectionLocked(context),
    run: (context) => deleteFramesEdit(current(context)),
  },
  { id: 'keyframe', label: 'Keyframe', shortcut: 'keyframe', run: (context) => void (busy(context) || keyframeEdit(current(context), 'key')) },
  { id: 'blank', label: 'Blank keyframe', shortcut: 'blank', run: (context) => void (busy(context) || keyframeEdit(current(context), 'blank')) },
  {
    id: 'timelineInsertKeyframe',
    label: 'Insert keyframe',
    disabled: (context) => busy(context) || currentLayerLocked(context),
    run: (context) => keyframeEdit(current(context), 'key'),
  },
  {
    id: 'timelineInsertBlankKeyframe',
    label: 'Insert blank keyframe',
    disabled: (context) => busy(context) || currentLayerLocked(context),
    run: (context) => keyframeEdit(current(context), 'blank'),
  },
  {
    id: 'removeKeys',
    label: 'Clear keyframes',
    shortcut: 'removeKeys',
    disabled: (context) => busy(context) || selectionLocked(context) || firstFrameOnly(context),
    run: (context) => removeKeyframesEdit(current(context)),
  },
  { id: 'copyFrames', label: 'Copy frames', disabled: busy, run: (context) => copyFramesEdit(current(context)) },
  { id: 'cutFrames', label: 'Cut frames', disabled: (context) => busy(context) || selectionLocked(context), run: (context) => cutFramesEdit(current(context)) },
  {
    id: 'pasteFrames',
    label: 'Insert copied frames',
    disabled: (context) =>
      busy(context) || noCopiedFrames(context) || selectionLocked(context),
    run: (context) => pasteFramesEdit(current(context)),
  },
];

/**
 * "Convert to motion tween" / "Convert to shape tween": every layer of the
 * frame selection, at its start when several layers are chosen, else at the
 * current frame; afterwards the current layer's shapes at the frame are
 * selected and the tool becomes "select".
 */
export function convertToTweenRun(kind: TweenKind): Pick<EditorCommand, 'disabled' | 'run'> {
  return {
    disabled: (context) => busy(context) || futureCellChosen(context) || !activeLayer(context),
    run: (context) => {
      if (busy(context) || futureCellChosen(context)) return;
      const store = current(context);
      const selection = selectedFrames(store);
      const view = timelineView(store).selection.value;
      convertToTweenCommand(store, kind, {
        layerIds: selection.layerIds,
        frame: store.state.frame.value,
        selection: view ? { start: selection.start, end: selection.end } : undefined,
        makeSymbol: convertSelectionToSymbol,
        afterConvert: (project) => {
          const layer = project.layers.find((entry) => entry.id === store.state.activeLayerId.value);
          setSelection(store, layer ? keyAtFrame(layer, store.state.frame.value).shapes.map((shape) => shape.id) : []);
          shellStageTools(context.shell).chooseTool('select');
        },
      });
    },
  };
}

/** True while the chosen cell lies beyond the duration (a future cell). */
const futureCellChosen = (context: CommandContext) => liveFutureCell(current(context)) !== null;

/** "Edit frame label…" / "Edit frame comment…": the editor of the current frame's label or comment. */
export function frameAnnotationRun(kind: 'label' | 'comment'): Pick<EditorCommand, 'disabled' | 'run'> {
  return {
    disabled: (context) => busy(context) || futureCellChosen(context) || current(context).state.frame.value >= doc(context).duration,
    run: (context) => {
      if (busy(context) || futureCellChosen(context)) return;
      const store = current(context);
      timelineView(store).annotation.value = { kind, frame: store.state.frame.value };
      context.shell.openMenu.value = null;
      context.shell.dialogReturn.value = context.origin;
      context.shell.dialog.value = 'frameAnnotation';
    },
  };
}

/** "Script…": the script editor of the current frame, attaching a new script when the frame has none. */
export const frameScriptRun: Pick<EditorCommand, 'disabled' | 'run'> = {
  disabled: (context) => busy(context) || futureCellChosen(context) || current(context).state.frame.value >= doc(context).duration,
  run: (context) => {
    if (busy(context) || futureCellChosen(context)) return;
    context.shell.scriptEditor.openFrameScript(current(context).state.frame.value, null, true);
  },
};

const systemClipboard = (): TextClipboard | undefined => (typeof navigator === 'undefined' ? undefined : navigator.clipboard);

/** A frame command on an existing cell of a visible, unlocked layer. */
const existingCellBlocked = (context: CommandContext) => {
  const layer = activeLayer(context);
  return busy(context) || futureCellChosen(context) || !layer || !layer.visible || layer.locked;
};

export const copyFrameJsonRun: Pick<EditorCommand, 'disabled' | 'run'> = {
  disabled: (context) => busy(context) || futureCellChosen(context),
  run: (context) => void (busy(context) || futureCellChosen(context) || copyFrameJson(current(context), systemClipboard())),
};

export const insertFrameJsonRun: Pick<EditorCommand, 'disabled' | 'run'> = {
  disabled: existingCellBlocked,
  run: (context) => void (existingCellBlocked(context) || insertFrameJson(current(context), systemClipboard())),
};

/** The motion tween the current frame belongs to, or the open motion tween of the key in effect. */
function motionTweenHere(context: CommandContext): 'open' | 'span' | undefined {
  const layer = activeLayer(context);
  const frame = current(context).state.frame.value;
  if (!layer) return undefined;
  if (openTweenKey(doc(context), layer.id, frame)) return 'open';
  const owned = tweenAtFrame(layer, frame);
  return owned && tweenKind(owned.span) === 'motion' ? 'span' : undefined;
}

/** Opens the tween settings dialog on the current layer and frame. */
function openTweenDialog(context: CommandContext, kind: TweenKind, easingOnly: boolean, editing = false): void {
  const store = current(context);
  const selection = timelineView(store).selection.value;
  timelineView(store).tweenDialog.value = {
    kind,
    easingOnly,
    ...(editing ? { editing } : {}),
    layerId: store.state.activeLayerId.value,
    frame: store.state.frame.value,
    selection: selection ? { start: selection.start, end: selection.end } : undefined,
  };
  context.shell.openMenu.value = null;
  context.shell.dialogReturn.value = context.origin;
  context.shell.dialog.value = 'timelineTween';
}

const tweenDialogBlocked = (context: CommandContext) => {
  const layer = activeLayer(context);
  return busy(context) || futureCellChosen(context) || !layer || !layer.visible || layer.locked;
};

/** The kind of tween "Remove … tween" removes at the current cell: an open motion tween of the key in effect, else the tween owning the cell. */
function removableTween(context: CommandContext): TweenKind | undefined {
  const layer = activeLayer(context);
  const frame = current(context).state.frame.value;
  if (!layer || frame >= doc(context).duration) return undefined;
  if (openTweenAtFrame(layer, frame)) return 'motion';
  const owned = tweenAtFrame(layer, frame);
  return owned ? tweenKind(owned.span) : undefined;
}

/** A plain key is offered inside a tween, in the held frames after one and after a key with an open motion tween. */
function plainKeyOffered(context: CommandContext): boolean {
  const layer = activeLayer(context);
  const frame = current(context).state.frame.value;
  return layer !== undefined && (tweenAtFrame(layer, frame) !== undefined || openTweenAtFrame(layer, frame) !== undefined);
}

/** The live shape tween with automatic contour matching at the current cell, outside in-place symbol editing. */
function shapeHintsHere(context: CommandContext) {
  const layer = activeLayer(context);
  if (!layer || context.shell.mode.session('symbolInPlace').value) return undefined;
  return shapeHintsTweenAt(doc(context), layer.id, current(context).state.frame.value);
}

/** Opens the shape hints editor on the tween at the current cell. */
function openShapeHints(context: CommandContext): void {
  const store = current(context);
  timelineView(store).shapeHints.value = { layerId: store.state.activeLayerId.value, frame: store.state.frame.value };
  context.shell.openMenu.value = null;
  context.shell.dialogReturn.value = context.origin;
  context.shell.dialog.value = 'shapeHints';
}

/** The tween settings dialog: for a kind, and the easing of the motion tween at the current frame; the shape hints editor; removing a tween and inserting a plain key at the current cell. */
export const tweenDialogCommands: readonly EditorCommand[] = [
  {
    id: 'editShapeHints',
    label: 'Edit shape hints',
    disabled: (context) => tweenDialogBlocked(context) || shapeHintsHere(context) === undefined,
    run: (context) => void (tweenDialogBlocked(context) || !shapeHintsHere(context) || openShapeHints(context)),
  },
  {
    id: 'removeTween',
    label: (context) => `Remove ${removableTween(context) ?? 'motion'} tween`,
    disabled: (context) => existingCellBlocked(context) || removableTween(context) === undefined,
    run: (context) => {
      const kind = removableTween(context);
      if (!existingCellBlocked(context) && kind) keyframeEdit(current(context), kind === 'motion' ? 'remove-motion' : 'remove-shape');
    },
  },
  {
    id: 'timelineInsertPlainKeyframe',
    label: 'Insert plain keyframe',
    disabled: (context) => existingCellBlocked(context) || !plainKeyOffered(context),
    run: (context) => void (existingCellBlocked(context) || !plainKeyOffered(context) || keyframeEdit(current(context), 'plain')),
  },
  { id: 'createMotionTween', label: 'Create motion tween', disabled: tweenDialogBlocked, run: (context) => void (tweenDialogBlocked(context) || openTweenDialog(context, 'motion', false)) },
  { id: 'createShapeTween', label: 'Create shape tween', disabled: tweenDialogBlocked, run: (context) => void (tweenDialogBlocked(context) || openTweenDialog(context, 'shape', false)) },
  {
    id: 'editMotionTweenEasing',
    label: 'Edit motion tween easing',
    disabled: (context) => tweenDialogBlocked(context) || motionTweenHere(context) === undefined,
    run: (context) => {
      const here = motionTweenHere(context);
      if (!tweenDialogBlocked(context) && here) openTweenDialog(context, 'motion', here === 'open', here === 'span');
    },
  },
];
