// The editor's commands, each declared once: id, label, the shortcut it
// shows, when it is disabled and what it runs. Menus, context menus, the
// Keyboard Shortcuts dialog and the key handler all read this table.
//
// A command whose `run` is absent belongs to a part of the editor that is
// not in this build yet: it shows disabled everywhere. Wiring it is one
// line: give it its `run`.
import { LAYER_LIMIT, addLayer, clearGuides } from '../document/documentEdits';
import { LIVE_VIEW_READ_ONLY, redoEdit, undoEdit } from '../document/editPipeline';
import { bakeRememberedTimeline } from '../presentation/rememberedBake';
import type { EditorStore } from '../document/editorStore';
import type { ApplicationMenuName } from './applicationMenu';
import { desktopHost } from '../host/hostBridge';
import { registeredPanels } from './PropertiesSidebar';
import { chooseWindowPanel, propertyPanels, panelOnScreen, defaultPanelLayout, type PanelId } from './panelLayout';
import { openDocumentation } from './plugins';
import { chooseProjectFolder, openSaveDialog, saveDocument } from './projectFiles';
import { shellStageView } from './DocumentSettingsPanel';
import { rotateStageView, stageRotationBlocked } from './stageViewCommands';
import { finishDrawingFirst, runToolCommand, shellPenTool, shellStageTools } from './stageTools';
import { chooseTransformMode } from './stageTransform';
import {
  anyDialogOpen,
  editorBusy,
  errorMessage,
  openNewDocumentTab,
  reportError,
  stageGesture,
  working,
  type DesktopScreen,
  type EditorDialogKind,
  type ShellState,
} from './shellState';
import { toolShortcutCommands } from '../tools/toolTable';
import { deleteSelection, enterGroup, focusHasPaint, groupedItemSelected, selectMatchingPaint, groupSelection, selectAllOnLayer, selectedUnitCount, ungroupSelection } from '../selection/selectionCommands';
import { paintRegionOf, selectionExtras } from '../selection/selectionState';
import { editCrossLayerArtwork, selectAllVisible } from '../selection/crossLayerSelection';
import { deletePaintRegion } from '../selection/paintRegionSelection';
import { activePaintRegion } from '../selection/selectionTransform';
import {
  anchorCommandState,
  continuableEndpoint,
  convertSelectedAnchors,
  dissolveSelectedAnchor,
  insertAnchorAfterSelection,
  joinBezierEndpoints,
  setPathClosed,
  splitPathAtAnchor,
} from '../selection/anchorCommands';
import { shellSubselectionSettings } from './subselection';
import { openFontDialog } from './embedProjectFont';
import { convertToTweenRun, copyFrameJsonRun, folderCommands, frameAnnotationRun, frameCommands, frameScriptRun, insertFrameJsonRun, layerCommands, tweenDialogCommands } from './timelineCommands';
import type { CommandContext, EditorCommand } from './editorCommand';
import {
  REASON_DIALOG,
  REASON_GESTURE,
  REASON_LAYER_HIDDEN,
  REASON_LAYER_LOCKED,
  REASON_IN_GROUP,
  REASON_NOTHING_SELECTED,
  REASON_NOT_NOW,
  REASON_WORKING,
  SYMBOL_IN_PLACE_REASON,
  commandDisabledReason,
  editorHeldReason,
  heldBecause,
} from './commandReasons';
import { BROWSER_ONLY_FRAME_PNG, exportRefusal } from './exportRefusal';
import { menuCopy, stagePaste, systemCopy, systemPaste } from './clipboardCommands';
import { importToLibrary, importToStage, importToStageBlocked, importToStageRefusal, libraryImportBlocked, libraryImportRefusal, traceBitmapUnavailable } from './importCommands';
import { chooseConversionType } from './ConvertSymbolDialog';
import { openAudioImportDialog } from './importAudio';
import { openAudioPreview } from './AudioPreviewHost';
import type { SymbolType } from '../symbols/symbolConversion';
import { shellPlayback } from './playback';
import { openLiveCommand } from './liveCommandHost';
import { chooseExportKind } from './exportKindChoice';
import type { ExportKind } from './exportRunners';
import type { LiveCommandHost } from '../live-motion/liveCommand';
import { createLiveTween } from '../live-motion/createLiveTween';
import { editLiveTween } from '../live-motion/editLiveTween';
import { removeLiveTween } from '../live-motion/liveTweenRemoval';
import { previewLiveTimeline } from '../live-motion/livePreview';
import { insertPreservedLiveKey } from '../live-motion/liveRootSplit';
import { insertPreservedLiveGraphicKey, insertPreservedLiveGroupKey, insertPreservedLiveMovieKey, insertPreservedLiveNestedMovieKey } from '../live-motion/liveKindSplit';
import { LIVE_CURVE_MODES } from '../live-motion/liveCurveModes';
import { hasLiveMotionSpans } from '../motion/liveFrameCapture';
import { liveCurveEntryDisabled, publishLiveCurve, sampledStageEntryDisabled, toggleSampledMotionStage } from './sampledStageControls';
import { convertExclusion, embedFontExclusion, exportExclusion, maskPreviewExclusion, motionCommandExclusion, playbackExclusion, preferencesExclusion, rememberedMovieExclusion, symbolEditingExclusion, type Exclusion } from './editorMode';

const current = (context: CommandContext): EditorStore => context.shell.current.value;
const busy = heldBecause((context) => editorHeldReason(context.shell) ?? REASON_WORKING, (context) => editorBusy(context.shell));
const isWorking = heldBecause(REASON_WORKING, (context) => working(context.shell));
const scriptPreviewOnlyInBrowser = heldBecause('Script preview is available only in the browser.', () => desktopHost);
const inPlace = heldBecause(SYMBOL_IN_PLACE_REASON, (context) => context.shell.mode.session('symbolInPlace').value);

function activeLayer(context: CommandContext) {
  const state = current(context).state;
  return state.document.value.layers.find((layer) => layer.id === state.activeLayerId.value);
}
const layerLocked = heldBecause(REASON_LAYER_LOCKED, (context) => activeLayer(context)?.locked ?? true);
const layerLockedOrHidden = heldBecause(
  (context) => (activeLayer(context)?.locked !== false ? REASON_LAYER_LOCKED : REASON_LAYER_HIDDEN),
  (context) => {
    const layer = activeLayer(context);
    return !layer || layer.locked || !layer.visible;
  },
);
const nothingSelected = heldBecause(REASON_NOTHING_SELECTED, (context) => current(context).state.selection.value.length === 0);
const excluded = (context: CommandContext, exclusion: Exclusion) =>
  heldBecause((held) => editorHeldReason(held.shell) ?? REASON_NOT_NOW, (held) => held.shell.mode.excludes(exclusion).value)(context);
const crossLayer = (context: CommandContext) => context.shell.mode.session('crossLayerSelection').value;
const noPicks = heldBecause('Pick artwork on the stage first.', (context) => selectionExtras(current(context)).crossLayerItems.value.length === 0);
const dialogOpen = heldBecause(REASON_DIALOG, (context) => anyDialogOpen(context.shell));
const gestureHeld = heldBecause(REASON_GESTURE, (context) => stageGesture(context.shell));
const liveView = heldBecause(LIVE_VIEW_READ_ONLY, (context) => current(context).state.liveMotionView.value);
const inGroup = heldBecause(REASON_IN_GROUP, (context) => current(context).state.groupScope.value.length > 0);
const framePngOnDesktop = heldBecause(BROWSER_ONLY_FRAME_PNG, () => desktopHost);
const exportRefused = heldBecause((context) => exportRefusal(current(context), false) ?? REASON_NOT_NOW, (context) => exportRefusal(current(context), false) !== null);
const selectionEnvironment = (context: CommandContext) => ({ gesture: stageGesture(context.shell), busy: isWorking(context), penPathOpen: context.shell.mode.gesture('penPath').value });

/** The export test. */
const exportBlocked = (context: CommandContext) =>
  excluded(context, exportExclusion) || isWorking(context) || dialogOpen(context);

/** The convert test. */
const convertBlocked = (context: CommandContext) =>
  isWorking(context) || gestureHeld(context) || excluded(context, convertExclusion) ||
  inGroup(context) || layerLockedOrHidden(context) || liveView(context) ||
  (nothingSelected(context) && activePaintRegion(current(context)) === null);

/** The motion test. */
const motionBlocked = (context: CommandContext) =>
  isWorking(context) || gestureHeld(context) || excluded(context, motionCommandExclusion);

const stageViewBlocked = heldBecause((context) => editorHeldReason(context.shell) ?? REASON_NOT_NOW, (context) => stageRotationBlocked(context.shell));

const clipboardBlocked = heldBecause('Wait until the clipboard transfer finishes.', (context) => context.shell.mode.busy('clipboardTransfer').value);

const hasLiveSpans = (context: CommandContext) => hasLiveMotionSpans(current(context).state.document.value);
const noLiveSpans = heldBecause('The document has no live tweens yet. Create one first with Control › Create live tween….', (context) => !hasLiveSpans(context));

/** Opens an editor dialog; the open menu closes first and the focus returns to origin. */
export function openEditorDialog(context: CommandContext, kind: EditorDialogKind): void {
  const shell = context.shell;
  shell.openMenu.value = null;
  shell.dialogReturn.value = context.origin;
  shell.dialog.value = kind;
}

/** Opens the Export dialog, on a kind when one is given. */
function openExportDialog(context: CommandContext, kind: ExportKind | null): void {
  if (kind) chooseExportKind(kind);
  openEditorDialog(context, 'export');
}

function openConversion(context: CommandContext, type: SymbolType): void {
  chooseConversionType(context.shell, type);
  openEditorDialog(context, 'convertSymbol');
}

export function openDesktopScreen(context: CommandContext, screen: DesktopScreen): void {
  const shell = context.shell;
  shell.openMenu.value = null;
  shell.dialogReturn.value = context.origin;
  shell.desktopScreen.value = screen;
}

function openFlagDialog(context: CommandContext, which: 'workspacesOpen' | 'shortcutsOpen'): void {
  const shell = context.shell;
  shell.openMenu.value = null;
  shell.dialogReturn.value = context.origin;
  shell[which].value = true;
}

function setView<K extends keyof ShellState['view']['value']>(context: CommandContext, key: K, value: ShellState['view']['value'][K]): void {
  context.shell.view.value = { ...context.shell.view.value, [key]: value };
}

function togglePreference(context: CommandContext, key: 'rulersVisible' | 'guidesVisible' | 'snapGrid' | 'snapObjects' | 'snapGuides'): void {
  const preferences = context.shell.preferences.value;
  context.shell.preferences.value = { ...preferences, [key]: !preferences[key] };
}


/** A command owned by a part of the editor that this build does not have yet. */
const owned = (id: string, label: string, extra: Partial<EditorCommand> = {}): EditorCommand => ({ id, label, ...extra });

const AUDIO_NEEDS_FOLDER = 'Audio import requires a saved project in the desktop editor or local development browser.';

const browserOnly = () => !desktopHost;
const desktopOnly = () => desktopHost;

const fileCommands: EditorCommand[] = [
  { id: 'newProject', label: 'New project', disabled: busy, run: (context) => void (finishDrawingFirst(context.shell, () => openNewDocumentTab(context.shell)) || openNewDocumentTab(context.shell)) },
  owned('open', 'Open .tvn folder…', { shortcut: 'open', disabled: inPlace, run: (context) => chooseProjectFolder(context.shell, context.origin) }),
  owned('save', 'Save', { shortcut: 'save', label: (context) => (excluded(context, symbolEditingExclusion) ? 'Save symbol' : 'Save'), disabled: isWorking, run: (context) => saveDocument(context.shell, false, context.origin) }),
  owned('saveAs', 'Save As / duplicate…', { shortcut: 'saveAs', disabled: (context) => isWorking(context) || excluded(context, symbolEditingExclusion), run: (context) => openSaveDialog(context.shell, context.origin) }),
  {
    id: 'importStage',
    label: 'Import to stage…',
    disabled: heldBecause((context) => importToStageRefusal(context.shell) ?? REASON_NOT_NOW, (context) => importToStageBlocked(context.shell)),
    run: (context) => importToStage(context.shell),
  },
  {
    id: 'importLibrary',
    label: 'Import to library…',
    disabled: heldBecause((context) => libraryImportRefusal(context.shell), (context) => libraryImportBlocked(context.shell)),
    run: (context) => importToLibrary(context.shell),
  },
  owned('export', 'Export…', { disabled: exportBlocked, run: (context) => openExportDialog(context, null) }),
  owned('embedFont', 'Embed project font…', {
    run: (context) => openFontDialog(context.shell),
    disabled: (context) =>
      isWorking(context) || excluded(context, embedFontExclusion) || gestureHeld(context) || dialogOpen(context) || liveView(context),
  }),
  owned('exportHtml', 'Export HTML animation…', { disabled: exportBlocked, run: (context) => openExportDialog(context, 'html') }),
  owned('exportFramePng', 'Export current frame PNG…', {
    disabled: (context) => isWorking(context) || framePngOnDesktop(context) || inPlace(context) || exportRefused(context),
    // The export code loads on first use: the editor's first screen does not need it.
    run: async (context) => (await import('./exportRunners')).exportCurrentFramePng(context.shell),
  }),
  owned('exportStill', 'Export single frame…', { disabled: exportBlocked, run: (context) => openExportDialog(context, 'still') }),
  {
    id: 'preferences',
    label: 'Preferences…',
    disabled: (context) =>
      isWorking(context) || stageGesture(context.shell) || anyDialogOpen(context.shell) || excluded(context, preferencesExclusion) ||
      current(context).state.canvasResize.value !== null,
    run: (context) => openEditorDialog(context, 'preferences'),
  },
];

const editCommands: EditorCommand[] = [
  owned('free', 'Free transform selection', {
    shortcut: 'free',
    disabled: (context) => layerLocked(context) || nothingSelected(context),
    run: (context) => chooseTransformMode(context.shell, 'free'),
  }),
  owned('rotateSkew', 'Rotate and skew selection', {
    disabled: (context) => layerLocked(context) || nothingSelected(context),
    run: (context) => chooseTransformMode(context.shell, 'rotate-skew'),
  }),
  owned('symbol', 'Convert to symbol…', { shortcut: 'symbol', disabled: convertBlocked, run: (context) => openConversion(context, 'graphic') }),
  owned('movieClip', 'Convert to movie clip…', { disabled: convertBlocked, run: (context) => openConversion(context, 'movie') }),
  {
    id: 'undo',
    label: (context) => `Undo${labelSuffix(current(context).state.undoLabel.value)}`,
    shortcut: 'undo',
    disabled: heldBecause('Nothing to undo.', (context) => current(context).state.undoLabel.value === undefined),
    run: (context) => void undoEdit(current(context)),
  },
  {
    id: 'redo',
    label: (context) => `Redo${labelSuffix(current(context).state.redoLabel.value)}`,
    shortcut: 'redo',
    disabled: heldBecause('Nothing to redo.', (context) => current(context).state.redoLabel.value === undefined),
    run: (context) => void redoEdit(current(context)),
  },
  owned('group', 'Group selection', {
    shortcut: 'group',
    disabled: (context) =>
      crossLayer(context) ? noPicks(context) : layerLocked(context) || activeLayer(context)?.drawingMode === 'merge' || selectedUnitCount(current(context)) < 2,
    run: (context) => (crossLayer(context) ? openEditorDialog(context, 'crossLayerGroup') : void groupSelection(current(context))),
  }),
  owned('ungroup', 'Ungroup selection', {
    shortcut: 'ungroup',
    disabled: (context) => (crossLayer(context) ? noPicks(context) : layerLocked(context) || !groupedItemSelected(current(context))),
    run: (context) => (crossLayer(context) ? void editCrossLayerArtwork(current(context), { kind: 'ungroup' }) : void ungroupSelection(current(context))),
  }),
  owned('editGroup', 'Edit group', {
    disabled: (context) => !groupedItemSelected(current(context)),
    run: (context) => void enterGroup(current(context), selectionEnvironment(context)),
  }),
  owned('copy', 'Copy', { fixedKey: 'Primary+c', disabled: (context) => (crossLayer(context) ? noPicks(context) : layerLockedOrHidden(context)), run: (context) => menuCopy(context.shell, false) }),
  owned('cut', 'Cut', { fixedKey: 'Primary+x', disabled: (context) => (crossLayer(context) ? noPicks(context) : layerLockedOrHidden(context)), run: (context) => menuCopy(context.shell, true) }),
  owned('paste', 'Paste', { fixedKey: 'Primary+v', disabled: (context) => !crossLayer(context) && layerLockedOrHidden(context), run: (context) => stagePaste(context.shell, 'paste') }),
  owned('pasteInPlace', 'Paste in place', { shortcut: 'pasteInPlace', disabled: (context) => !crossLayer(context) && layerLockedOrHidden(context), run: (context) => stagePaste(context.shell, 'inPlace') }),
  owned('copyPng', 'Copy selection as PNG (stage size)', { disabled: (context) => clipboardBlocked(context) || nothingSelected(context) || inPlace(context), run: (context) => systemCopy(context.shell, 'png') }),
  owned('pastePng', 'Paste PNG from system clipboard', { disabled: (context) => clipboardBlocked(context) || inPlace(context), run: (context) => systemPaste(context.shell, 'png') }),
  owned('pastePlainText', 'Paste plain text from clipboard', { shown: inPlace, disabled: (context) => clipboardBlocked(context) || layerLockedOrHidden(context), run: (context) => systemPaste(context.shell, 'text') }),
  owned('pasteSystem', 'Paste image or text from clipboard', { disabled: (context) => clipboardBlocked(context) || layerLockedOrHidden(context), run: (context) => systemPaste(context.shell, 'external') }),
  owned('copyArtworkJson', 'Copy editable Tavrin Artwork JSON', { disabled: (context) => clipboardBlocked(context) || nothingSelected(context), run: (context) => systemCopy(context.shell, 'artwork') }),
  owned('pasteArtworkJson', 'Paste editable Tavrin Artwork JSON', { disabled: clipboardBlocked, run: (context) => systemPaste(context.shell, 'artwork') }),
  owned('duplicate', 'Duplicate selection', { shortcut: 'duplicate', disabled: (context) => (crossLayer(context) ? noPicks(context) : nothingSelected(context)), run: (context) => stagePaste(context.shell, 'duplicate') }),
  owned('delete', 'Delete selection', {
    disabled: (context) =>
      crossLayer(context)
        ? selectionExtras(current(context)).crossLayerItems.value.length === 0
        : nothingSelected(context) && paintRegionOf(current(context)).value === null,
    run: (context) =>
      crossLayer(context)
        ? void editCrossLayerArtwork(current(context), { kind: 'delete' })
        : deleteSelection(current(context), () => void deletePaintRegion(current(context))),
  }),
  owned('all', 'Select all', {
    shortcut: 'all',
    run: (context) => (crossLayer(context) ? selectAllVisible(current(context)) : selectAllOnLayer(current(context))),
  }),
  owned('selectMatchingFill', 'Select matching fill paint', {
    disabled: (context) => layerLockedOrHidden(context) || isWorking(context) || !focusHasPaint(current(context), 'fill'),
    run: (context) => selectMatchingPaint(current(context), 'fill'),
  }),
  owned('selectMatchingStroke', 'Select matching stroke paint', {
    disabled: (context) => layerLockedOrHidden(context) || isWorking(context) || !focusHasPaint(current(context), 'stroke'),
    run: (context) => selectMatchingPaint(current(context), 'stroke'),
  }),
  owned('joinEndpoints', 'Join Bezier endpoints', {
    disabled: (context) => layerLocked(context) || current(context).state.selection.value.length !== 2,
    run: (context) => void joinBezierEndpoints(current(context)),
  }),
];

function labelSuffix(label: string | undefined): string {
  return label === undefined ? '' : ` ${label}`;
}

const viewCommands: EditorCommand[] = [
  owned('rotateViewLeft', 'Rotate stage view left', {
    disabled: stageViewBlocked,
    run: (context) => void rotateStageView(context.shell, shellStageView(context.shell).rotation.value - 15),
  }),
  owned('rotateViewRight', 'Rotate stage view right', {
    disabled: stageViewBlocked,
    run: (context) => void rotateStageView(context.shell, shellStageView(context.shell).rotation.value + 15),
  }),
  owned('resetViewRotation', 'Reset stage view rotation', {
    disabled: (context) => stageViewBlocked(context) || shellStageView(context.shell).rotation.value === 0,
    run: (context) => void rotateStageView(context.shell, 0),
  }),
  { id: 'toggleRulers', label: 'Show rulers', pressed: (context) => context.shell.preferences.value.rulersVisible, run: (context) => togglePreference(context, 'rulersVisible') },
  {
    id: 'resetGrid',
    label: 'Reset grid settings',
    run: (context) => {
      context.shell.view.value = { ...context.shell.view.value, gridWidth: 20, gridHeight: 20, snapDistance: 6 };
    },
  },
  { id: 'toggleSnapGrid', label: 'Snap to grid', pressed: (context) => context.shell.preferences.value.snapGrid, run: (context) => togglePreference(context, 'snapGrid') },
  { id: 'toggleSnapObjects', label: 'Snap to objects', pressed: (context) => context.shell.preferences.value.snapObjects, run: (context) => togglePreference(context, 'snapObjects') },
  { id: 'toggleSnapGuides', label: 'Snap to guides', pressed: (context) => context.shell.preferences.value.snapGuides, run: (context) => togglePreference(context, 'snapGuides') },
  { id: 'toggleGuides', label: 'Show guides', pressed: (context) => context.shell.preferences.value.guidesVisible, run: (context) => togglePreference(context, 'guidesVisible') },
  { id: 'toggleGuideLock', label: 'Lock guides', pressed: (context) => context.shell.view.value.guidesLocked, run: (context) => setView(context, 'guidesLocked', !context.shell.view.value.guidesLocked) },
  {
    id: 'clearGuides',
    label: 'Clear guides',
    disabled: (context) => context.shell.view.value.guidesLocked || (current(context).state.document.value.guides?.length ?? 0) === 0,
    run: (context) => clearGuides(current(context)),
  },
  owned('fitStage', 'Fit stage', { run: (context) => void shellStageTools(context.shell).fitStage() }),
  {
    id: 'toggleGrid',
    label: (context) => `${context.shell.view.value.gridVisible ? 'Hide' : 'Show'} grid`,
    run: (context) => setView(context, 'gridVisible', !context.shell.view.value.gridVisible),
  },
  {
    id: 'toggleOnionSkin',
    label: (context) => `${context.shell.view.value.onionSkin ? 'Disable' : 'Enable'} onion skin`,
    run: (context) => setView(context, 'onionSkin', !context.shell.view.value.onionSkin),
  },
];

const insertCommands: EditorCommand[] = [
  {
    id: 'addLayer',
    label: 'Layer',
    disabled: heldBecause(`The document already has the most layers it can hold (${LAYER_LIMIT}).`, (context) => current(context).state.document.value.layers.length >= LAYER_LIMIT),
    run: (context) => addLayer(current(context)),
  },
];

const liveSpanCommand = (id: string, label: string, open?: (host: LiveCommandHost) => unknown) =>
  owned(id, label, {
    disabled: (context) => motionBlocked(context) || noLiveSpans(context),
    ...(open ? { run: (context: CommandContext) => openLiveCommand(context.shell, context.origin, open) } : {}),
  });

/** The nine live route entries: each opens its mode's controls in the "TWEEN CONTROLS" section. */
const liveRouteCommands: EditorCommand[] = LIVE_CURVE_MODES.map((row) => ({
  id: row.command,
  label: row.label,
  disabled: (context) => liveCurveEntryDisabled(context.shell, row.mode),
  run: (context) => publishLiveCurve(context.shell, row.mode, context.origin),
}));

const controlCommands: EditorCommand[] = [
  owned('play', 'Play', {
    shortcut: 'play',
    label: (context) => (excluded(context, playbackExclusion) ? 'Stop' : 'Play'),
    disabled: (context) => context.shell.mode.drawingShown.value,
    run: (context) => shellPlayback(context.shell).togglePlay(),
  }),
  owned('testMovie', 'Test movie', {
    shortcut: 'testMovie',
    disabled: (context) => context.shell.mode.drawingShown.value,
    run: (context) => shellPlayback(context.shell).openTestMovie(false, context.origin),
  }),
  owned('testRememberedMovie', 'Test remembered movie…', {
    disabled: (context) => isWorking(context) || excluded(context, rememberedMovieExclusion),
    run: (context) => shellPlayback(context.shell).openTestMovie(true, context.origin),
  }),
  owned('checkFrameScript', 'Check frame TypeScript…', { disabled: isWorking, run: (context) => context.shell.scriptEditor.openScratchpad() }),
  owned('editFrameSource', 'Edit current frame source…', { disabled: isWorking, run: (context) => context.shell.scriptEditor.openFrameScript() }),
  owned('checkSavedSources', 'Check saved frame sources…', { disabled: isWorking, run: (context) => openEditorDialog(context, 'programCheck') }),
  owned('previewSavedScripts', 'Preview saved scripts…', {
    // The desktop program does not run previews: the item shows disabled and its tooltip says so.
    disabled: (context) => scriptPreviewOnlyInBrowser(context) || isWorking(context),
    run: (context) => openEditorDialog(context, 'scriptPreview'),
  }),
  owned('sampledMotion', 'Show sampled motion on stage', {
    label: (context) => (context.shell.mode.session('sampledStage').value ? 'Return to authored stage' : 'Show sampled motion on stage'),
    disabled: (context) => sampledStageEntryDisabled(context.shell),
    run: (context) => toggleSampledMotionStage(context.shell),
  }),
  owned('previewRemembered', 'Preview remembered timeline…', { disabled: isWorking }),
  owned('liveCreate', 'Create live tween…', { disabled: motionBlocked, run: (context) => openLiveCommand(context.shell, context.origin, createLiveTween) }),
  owned('motionTweenSettings', 'Advanced motion tween settings…', { disabled: motionBlocked }),
  owned('shapeTweenSettings', 'Advanced shape tween settings…', { disabled: motionBlocked }),
  liveSpanCommand('liveEdit', 'Edit live tween…', editLiveTween),
  ...liveRouteCommands,
  liveSpanCommand('liveRemove', 'Remove live tween…', removeLiveTween),
  liveSpanCommand('livePreview', 'Preview live timeline…', previewLiveTimeline),
  liveSpanCommand('liveSplit', 'Insert live tween key…', insertPreservedLiveKey),
  liveSpanCommand('liveSplitGroup', 'Insert live group tween key…', insertPreservedLiveGroupKey),
  liveSpanCommand('liveSplitGraphic', 'Insert live graphic tween key…', insertPreservedLiveGraphicKey),
  liveSpanCommand('liveSplitMovie', 'Insert live movie tween key…', insertPreservedLiveMovieKey),
  liveSpanCommand('liveSplitNested', 'Insert live nested movie tween key…', insertPreservedLiveNestedMovieKey),
  owned('maskPreview', 'Preview layer mask…', {
    run: (context) => openEditorDialog(context, 'maskPreview'),
    disabled: (context) =>
      isWorking(context) || excluded(context, maskPreviewExclusion),
  }),
  owned('bakeRemembered', 'Bake remembered timeline to editable keys', {
    title: 'Evaluate visible root and reachable symbol recipes, then remove their recipe ownership in one undoable edit. Locked recipe tracks must be unlocked.',
    disabled: isWorking,
    run: (context) => {
      if (context.shell.mode.gesture('timelineDrag').value) return;
      context.shell.mode.setTimelinePlaying(false);
      void bakeRememberedTimeline(current(context));
    },
  }),
  owned('audioPreview', 'Preview audio...', { disabled: isWorking, run: (context) => openAudioPreview(context.shell, context.origin, false) }),
  owned('audioImport', 'Import audio...', {
    title: AUDIO_NEEDS_FOLDER,
    run: (context) => openAudioImportDialog(context.shell, context.origin),
    disabled: (context) => isWorking(context) || heldBecause(AUDIO_NEEDS_FOLDER, (held) => current(held).state.folder.value === null)(context),
  }),
  owned('audioClips', 'Edit audio clips...', {
    disabled: isWorking,
    run: (context) => {
      context.shell.mode.setTimelinePlaying(false);
      openEditorDialog(context, 'audioClips');
    },
  }),
  owned('savedAudioPreview', 'Preview saved audio...', {
    disabled: (context) => isWorking(context) || heldBecause('The document has no audio clips yet.', (held) => (current(held).state.document.value.audioClips?.length ?? 0) === 0)(context),
    run: (context) => openAudioPreview(context.shell, context.origin, true),
  }),
];

const panelCommands: EditorCommand[] = propertyPanels.map((panel) => ({
  id: `panel:${panel.id}`,
  label: panel.label,
  // Checked only while the panel is on screen: present in this editor and placed on screen by the layout.
  // Choosing a checked panel hides it; choosing any other shows it.
  pressed: (context) => registeredPanels.value.has(panel.id) && panelOnScreen(context.shell.layout.value, panel.id),
  run: (context) => {
    const layout = context.shell.layout.value;
    context.shell.layout.value = registeredPanels.value.has(panel.id) || !panelOnScreen(layout, panel.id) ? chooseWindowPanel(layout, panel.id) : layout;
  },
}));

const windowCommands: EditorCommand[] = [
  { id: 'plugins', label: 'Plugins…', shown: desktopOnly, run: (context) => openDesktopScreen(context, 'plugins') },
  {
    id: 'scenes',
    label: 'Scenes…',
    disabled: (context) => busy(context) || current(context).state.canvasResize.value !== null || context.shell.mode.busy('simplification').value,
    run: (context) => openEditorDialog(context, 'scenes'),
  },
  owned('script', 'Script Editor', {
    shortcut: 'script',
    disabled: isWorking,
    run: (context) => {
      const editor = context.shell.scriptEditor;
      if (editor.open.value) editor.focusScriptEditor();
      else editor.openFrameScript();
    },
  }),
  owned('popOutScript', 'Pop Out Script Editor', { shown: browserOnly, disabled: isWorking, run: (context) => context.shell.scriptEditor.popOutScriptEditor('popup') }),
  owned('pipScript', 'Always-on-top Script Editor', {
    shown: () => !desktopHost && 'documentPictureInPicture' in globalThis,
    disabled: isWorking,
    run: (context) => context.shell.scriptEditor.popOutScriptEditor('picture-in-picture'),
  }),
  { id: 'workspaces', label: 'Workspaces…', disabled: busy, run: (context) => openFlagDialog(context, 'workspacesOpen') },
  { id: 'shortcuts', label: 'Keyboard Shortcuts…', disabled: busy, run: (context) => openFlagDialog(context, 'shortcutsOpen') },
  {
    id: 'toggleSidebar',
    label: 'Show properties sidebar',
    pressed: (context) => context.shell.layout.value.sidebarVisible,
    run: (context) => {
      const layout = context.shell.layout.value;
      context.shell.layout.value = { ...layout, sidebarVisible: !layout.sidebarVisible };
    },
  },
  ...panelCommands,
  {
    id: 'showAllPanels',
    label: 'Show all panels',
    run: (context) => {
      context.shell.layout.value = { ...context.shell.layout.value, sidebarVisible: true, sidebarCollapsed: false, hidden: [] };
    },
  },
  { id: 'expandAllPanels', label: 'Expand all panels', run: (context) => void (context.shell.layout.value = { ...context.shell.layout.value, collapsed: [] }) },
  { id: 'resetLayout', label: 'Reset panel layout', run: (context) => void (context.shell.layout.value = defaultPanelLayout()) },
];

const helpCommands: EditorCommand[] = [
  { id: 'about', label: 'About', run: (context) => openDesktopScreen(context, 'about') },
  { id: 'update', label: 'Update…', shown: desktopOnly, run: (context) => openDesktopScreen(context, 'update') },
  {
    id: 'documentation',
    label: 'Documentation',
    run: async (context) => {
      context.shell.openMenu.value = null;
      try {
        await openDocumentation();
      } catch (error) {
        reportError(context.shell, errorMessage(error, 'Documentation could not be opened.'));
      }
    },
  },
  {
    id: 'showStartScreen',
    label: 'Show Tavrin Screen',
    run: (context) => {
      context.shell.openMenu.value = null;
      window.dispatchEvent(new Event('tavrin:show'));
    },
  },
  { id: 'editorHelp', label: 'Build status & shortcuts', run: (context) => openEditorDialog(context, 'help') },
];

const toolCommands: EditorCommand[] = toolShortcutCommands.map((tool) => ({
  id: tool.id,
  label: tool.label,
  shortcut: tool.id,
  pressed: (context) => context.shell.tools.tool.value === tool.tool,
  run: (context) => runToolCommand(context.shell, tool.id),
}));

/** Commands reached from the menu bar's own buttons and from context menus. */
const otherCommands: EditorCommand[] = [
  owned('publish', 'Export', {
    disabled: (context) => isWorking(context) || excluded(context, exportExclusion),
    run: (context) => openExportDialog(context, 'html'),
  }),
  owned('openUpdate', 'Update Available', { shown: desktopOnly, run: (context) => openDesktopScreen(context, 'update') }),
  owned('traceBitmap', 'Trace bitmap…', { disabled: (context) => traceBitmapUnavailable(context.shell), run: (context) => openEditorDialog(context, 'traceBitmap') }),
];

export const editorCommands: readonly EditorCommand[] = [
  ...fileCommands,
  ...editCommands,
  ...viewCommands,
  ...insertCommands,
  ...controlCommands,
  ...windowCommands,
  ...helpCommands,
  ...toolCommands,
  ...otherCommands,
  ...frameCommands,
  ...tweenDialogCommands,
  ...layerCommands,
  ...folderCommands,
];

const commandsById = new Map(editorCommands.map((command) => [command.id, command]));

export function editorCommand(id: string): EditorCommand {
  const command = commandsById.get(id);
  if (!command) throw new Error(`Unknown editor command ${id}.`);
  return command;
}

/** The command that an assignable shortcut runs. */
export function commandForShortcut(shortcutId: string): EditorCommand | undefined {
  return editorCommands.find((command) => command.shortcut === shortcutId);
}

export function commandLabel(command: EditorCommand, context: CommandContext): string {
  return typeof command.label === 'string' ? command.label : command.label(context);
}

export function commandShown(command: EditorCommand, context: CommandContext): boolean {
  return command.shown?.(context) ?? true;
}

/** A command can run when its owner provides the action and its rule does not disable it. */
export function commandEnabled(command: EditorCommand, context: CommandContext): boolean {
  return command.run !== undefined && !(command.disabled?.(context) ?? false);
}

/** A command's tooltip: its title, or while it shows disabled, why. */
export function commandTooltip(command: EditorCommand, context: CommandContext): string | undefined {
  return commandEnabled(command, context) ? command.title : commandDisabledReason(command, context);
}

/** Runs a command when it is enabled; its failure goes to the error line. Answers whether it ran. */
export function runCommand(command: EditorCommand, context: CommandContext): boolean {
  if (!commandEnabled(command, context)) return false;
  try {
    const result = command.run!(context);
    if (result instanceof Promise) result.catch((error) => reportError(context.shell, errorMessage(error, 'The command failed.')));
  } catch (error) {
    reportError(context.shell, errorMessage(error, 'The command failed.'));
  }
  return true;
}

export type MenuEntry = { command: string } | { separator: true } | { field: 'angleIncrement' | 'gridWidth' | 'gridHeight' | 'snapDistance' };

const items = (...ids: (string | '-')[]): MenuEntry[] => ids.map((id) => (id === '-' ? { separator: true } : { command: id }));

/** The dropdown of each menu, in order. */
export const applicationMenus: Readonly<Record<ApplicationMenuName, readonly MenuEntry[]>> = {
  File: items('newProject', 'open', 'save', 'saveAs', '-', 'importStage', 'importLibrary', '-', 'export', 'embedFont', 'exportHtml', 'exportFramePng', 'exportStill', '-', 'preferences'),
  Edit: [
    ...items('free', 'rotateSkew', 'symbol', 'movieClip', '-', 'undo', 'redo', '-', 'group', 'ungroup', 'editGroup', '-', 'copy', 'cut', 'paste', 'pasteInPlace'),
    ...items('copyPng', 'pastePng', 'pastePlainText', 'pasteSystem', 'copyArtworkJson', 'pasteArtworkJson', '-', 'duplicate', 'delete'),
    ...items('selectMatchingFill', 'selectMatchingStroke', 'joinEndpoints'),
  ],
  View: [
    ...items('rotateViewLeft', 'rotateViewRight', 'resetViewRotation', '-', 'toggleRulers'),
    { field: 'angleIncrement' },
    { field: 'gridWidth' },
    { field: 'gridHeight' },
    { field: 'snapDistance' },
    ...items('resetGrid', '-', 'toggleSnapGrid', 'toggleSnapObjects', 'toggleSnapGuides', 'toggleGuides', 'toggleGuideLock', 'clearGuides', '-', 'fitStage', 'toggleGrid', 'toggleOnionSkin'),
  ],
  Insert: items('frame', 'keyframe', 'blank', 'addLayer'),
  Control: items(...controlCommands.map((command) => command.id)),
  Window: items('plugins', 'scenes', 'script', 'popOutScript', 'pipScript', 'workspaces', 'shortcuts', '-', 'toggleSidebar', ...panelCommands.map((command) => command.id), '-', 'showAllPanels', 'expandAllPanels', 'resetLayout'),
  Help: items('about', 'update', 'documentation', 'showStartScreen', 'editorHelp'),
};

/** A grid or snap entry as the View menu stores it: empty, zero or non-numbers give the fallback, else rounded and clamped. */
export function viewNumberEntry(entry: string, fallback: number, max: number): number {
  const value = Number(entry.trim() === '' ? Number.NaN : entry);
  if (!Number.isFinite(value) || value === 0) return fallback;
  return Math.min(max, Math.max(1, Math.round(value)));
}

// Context menus -------------------------------------------------------------

export type ContextKind = 'canvas' | 'bitmap' | 'timeline' | 'ruler' | 'layer' | 'folder';

/** An item of a context menu: a command, with the menu's own wording where it differs. */
export interface ContextEntry {
  command: string;
  label?: string;
}

const contextOnly = (prefix: string, labels: string[]): EditorCommand[] =>
  labels.map((label) => owned(`${prefix}:${label.replace(/[^A-Za-z]+/g, ' ').trim().replace(/ (\w)/g, (_all, letter: string) => letter.toUpperCase())}`, label));

const timelineContextCommands = contextOnly('timeline', [
  'Convert to motion tween', 'Convert to shape tween', 'Edit frame label…', 'Edit frame comment…', 'Script…',
  'Copy Tavrin Frame JSON', 'Insert Tavrin Frame JSON',
]);
const bitmapContextCommands = contextOnly('bitmap', ['Place bitmap on stage', 'Apply bitmap fill', 'Rename bitmap', 'Download bitmap PNG', 'Remove bitmap']);

/** The Subselection's anchor commands on the stage's context menu, shown while the Subselection tool is chosen. */
const subselecting = (context: CommandContext) => context.shell.tools.tool.value === 'subselect';
const anchorsOff = (context: CommandContext) => layerLocked(context) || isWorking(context);
const anchorContextCommands: EditorCommand[] = [
  owned('anchor:insert', 'Insert anchor after selection', {
    shown: subselecting,
    disabled: (context) => anchorsOff(context) || !anchorCommandState(current(context)).insertable,
    run: (context) => void insertAnchorAfterSelection(current(context), shellSubselectionSettings(context.shell).segmentPosition.value),
  }),
  owned('anchor:smooth', 'Smooth selected anchors', {
    shown: subselecting,
    disabled: (context) => anchorsOff(context) || !anchorCommandState(current(context)).convertible,
    run: (context) => void convertSelectedAnchors(current(context), 'smooth'),
  }),
  owned('anchor:corner', 'Corner selected anchors', {
    shown: subselecting,
    disabled: (context) => anchorsOff(context) || !anchorCommandState(current(context)).convertible,
    run: (context) => void convertSelectedAnchors(current(context), 'corner'),
  }),
  owned('anchor:dissolve', 'Dissolve anchor', {
    shown: subselecting,
    disabled: (context) => anchorsOff(context) || !anchorCommandState(current(context)).dissolvable,
    run: (context) => void dissolveSelectedAnchor(current(context)),
  }),
  owned('anchor:split', 'Split path at anchor', {
    shown: subselecting,
    disabled: (context) => anchorsOff(context) || !anchorCommandState(current(context)).splittable,
    run: (context) => void splitPathAtAnchor(current(context)),
  }),
  owned('anchor:openClose', 'Close Bezier path', {
    label: (context) => (anchorCommandState(current(context)).closed ? 'Open Bezier path' : 'Close Bezier path'),
    shown: subselecting,
    disabled: (context) => anchorsOff(context) || !anchorCommandState(current(context)).bezier,
    run: (context) => void setPathClosed(current(context), !anchorCommandState(current(context)).closed),
  }),
  owned('anchor:continue', 'Continue from endpoint', {
    shown: subselecting,
    disabled: (context) => anchorsOff(context) || !continuableEndpoint(current(context)),
    run: (context) => {
      const endpoint = continuableEndpoint(current(context));
      if (endpoint) shellPenTool(context.shell).continuePenPath(endpoint.shape, endpoint.index);
    },
  }),
];

Object.assign(timelineContextCommands[0], convertToTweenRun('motion'));
Object.assign(timelineContextCommands[1], convertToTweenRun('shape'));
Object.assign(timelineContextCommands[2], frameAnnotationRun('label'));
Object.assign(timelineContextCommands[3], frameAnnotationRun('comment'));
Object.assign(timelineContextCommands[4], frameScriptRun);
Object.assign(timelineContextCommands[5], copyFrameJsonRun);
Object.assign(timelineContextCommands[6], insertFrameJsonRun);
for (const command of [...timelineContextCommands, ...bitmapContextCommands, ...anchorContextCommands]) {
  commandsById.set(command.id, command);
}

const entries = (commands: EditorCommand[]): ContextEntry[] => commands.map((command) => ({ command: command.id }));

/** The items of each context menu, in order. */
export const contextMenuEntries: Readonly<Record<ContextKind, readonly ContextEntry[]>> = {
  canvas: [
    { command: 'copy' },
    { command: 'cut' },
    { command: 'paste' },
    { command: 'pasteSystem' },
    { command: 'pasteInPlace' },
    { command: 'duplicate', label: 'Duplicate' },
    { command: 'delete', label: 'Delete' },
    { command: 'all' },
    { command: 'group', label: 'Group selection…' },
    { command: 'ungroup' },
    { command: 'free' },
    { command: 'rotateSkew' },
    { command: 'symbol' },
    { command: 'movieClip' },
    { command: 'traceBitmap' },
    { command: 'fitStage' },
    ...entries(anchorContextCommands),
    { command: 'joinEndpoints' },
  ],
  bitmap: entries(bitmapContextCommands),
  timeline: [
    ...entries(timelineContextCommands.slice(0, 2)),
    { command: 'editShapeHints' },
    { command: 'editMotionTweenEasing' },
    { command: 'removeTween' },
    { command: 'timelineInsertFrame' },
    { command: 'removeFrames' },
    { command: 'timelineInsertKeyframe' },
    { command: 'timelineInsertKeyframe', label: 'Convert to keyframe' },
    { command: 'timelineInsertPlainKeyframe' },
    { command: 'timelineInsertBlankKeyframe' },
    { command: 'removeKeys', label: 'Remove keyframes' },
    ...entries(timelineContextCommands.slice(2, 5)),
    { command: 'copyFrames' },
    { command: 'cutFrames' },
    ...entries(timelineContextCommands.slice(5)),
    { command: 'pasteFrames' },
  ],
  ruler: entries(timelineContextCommands.slice(4, 5)),
  layer: [
    ...['layerProperties', 'layerGuide', 'layerMask'].map((command) => ({ command })),
    { command: 'addLayer', label: 'Add layer' },
    ...['duplicateLayer', 'distributeLayer', 'hideLayer', 'lockLayer'].map((command) => ({ command })),
    { command: 'layerToTop', label: 'Bring layer to front' },
    { command: 'layerToBottom', label: 'Send layer to back' },
    { command: 'deleteLayer' },
  ],
  folder: folderCommands.map((command) => ({ command: command.id })),
};
