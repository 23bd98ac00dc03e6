import { describe, expect, it } from 'vitest';
import { createEditorStore, editorWrites } from '../document/editorStore';
import { holdEditor } from '../document/editorView';
import { liveMotionProject } from '../motion/fixtures/liveTrack';
import { colorTargets } from './ColorPanel';
import { heldPanel } from './commandReasons';
import { commandEnabled, commandTooltip, editorCommand } from './commands';
import { libraryExclusion, liveEditingExclusion } from './editorMode';
import { libraryBlocked } from './importCommands';
import { createShellState, type ShellState } from './shellState';

/** The live span of layer 1 runs from frame 2 to 12; the editor starts on layer 1 at frame 0. */
function shellOnTween(): ShellState {
  const store = createEditorStore(liveMotionProject({ still: true }));
  editorWrites(store).activeLayerId.value = 'layer-1';
  return createShellState(store);
}

/** The editor shows frame 7 of layer 1, between its tween keys. */
function betweenKeys(shell: ShellState): void {
  const state = editorWrites(shell.current.value);
  state.frame.value = 7;
  state.liveMotionView.value = true;
}

const BETWEEN_KEYS = 'This frame lies between tween keys, so its artwork is computed from them. To change it, make a key here first with Control › Insert live tween key….';

describe('the tooltip of a disabled command says why', () => {
  it.each<[command: string, state: string, arrange: (shell: ShellState) => void, tooltip: string]>([
    ['exportFramePng', 'a frame between tween keys', betweenKeys, 'Exports wait while the current layer shows a frame between tween keys. Move the playhead to a key or outside the tween, then export.'],
    ['exportFramePng', 'an operation', (shell) => void holdEditor(shell.current.value, 'Saving'), 'Wait until the current operation finishes.'],
    ['importStage', 'a frame between tween keys', betweenKeys, BETWEEN_KEYS],
    ['importStage', 'the key that starts a tween', (shell) => void (editorWrites(shell.current.value).frame.value = 2), 'The current frame lies inside a tween of the current layer. Import on a frame outside the tween or on another layer.'],
    ['importStage', 'a locked layer', (shell) => void (editorWrites(shell.current.value).document.value = { ...shell.current.value.state.document.value, layers: shell.current.value.state.document.value.layers.map((layer) => ({ ...layer, locked: true })) }), 'The current layer is locked. Unlock it in the timeline first.'],
    ['importLibrary', 'a frame between tween keys', betweenKeys, BETWEEN_KEYS],
    ['removeKeys', 'the first frame', () => undefined, 'The first frame always keeps its keyframe.'],
    ['undo', 'a fresh document', () => undefined, 'Nothing to undo.'],
    ['rotateSkew', 'an empty selection', () => undefined, 'Select artwork on the stage first.'],
    ['symbol', 'a frame between tween keys', betweenKeys, BETWEEN_KEYS],
    ['export', 'an open dialog', (shell) => void (shell.dialog.value = 'preferences'), 'Close the open dialog first.'],
    ['play', 'drawing work on the stage', (shell) => shell.mode.setDrawing('shown'), 'Wait until the drawing on the stage is resolved.'],
  ])('%s during %s', (id, _state, arrange, tooltip) => {
    const shell = shellOnTween();
    arrange(shell);
    const command = editorCommand(id);
    const context = { shell, origin: null };
    expect(commandEnabled(command, context)).toBe(false);
    expect(commandTooltip(command, context)).toBe(tooltip);
  });

  it('shows an enabled command with its own title, and the export of a frame outside the tween enabled', () => {
    const shell = shellOnTween();
    editorWrites(shell.current.value).frame.value = 15;
    const context = { shell, origin: null };
    expect(commandTooltip(editorCommand('bakeRemembered'), context)).toMatch(/^Evaluate visible root/);
    expect(commandEnabled(editorCommand('exportFramePng'), context)).toBe(true);
    expect(commandTooltip(editorCommand('exportFramePng'), context)).toBeUndefined();
  });
});

describe('a held panel says what holds it', () => {
  it.each<[panel: string, state: string, arrange: (shell: ShellState) => void, read: (shell: ShellState) => string | null | undefined, reason: string]>([
    ['Library', 'a frame between tween keys', betweenKeys, (shell) => heldPanel(shell, libraryBlocked(shell), libraryExclusion), BETWEEN_KEYS],
    ['Library', 'a drag on the timeline', (shell) => shell.mode.setGesture('timelineDrag', true), (shell) => heldPanel(shell, libraryBlocked(shell), libraryExclusion), 'Finish the drag on the timeline first.'],
    ['Library', 'playback', (shell) => shell.mode.setTimelinePlaying(true), (shell) => heldPanel(shell, libraryBlocked(shell), libraryExclusion), 'Stop playback first.'],
    ['Library', 'Test Movie', (shell) => shell.mode.setSession('testMovie', true), (shell) => heldPanel(shell, libraryBlocked(shell), libraryExclusion), 'Close Test Movie first.'],
    ['Library', 'the Workspaces page', (shell) => void (shell.workspacesOpen.value = true), (shell) => heldPanel(shell, libraryBlocked(shell), libraryExclusion), 'Close the open dialog first.'],
    ['Library', 'an operation', (shell) => void holdEditor(shell.current.value, 'Saving'), (shell) => heldPanel(shell, libraryBlocked(shell), libraryExclusion), 'Wait until the current operation finishes.'],
    ['Color stage target', 'a text edit', (shell) => shell.mode.setGesture('textEdit', true), (shell) => colorTargets(shell).find((target) => target.id === 'stage')?.held, 'Finish editing the text first (Escape).'],
    ['Color stage target', 'the sampled motion stage', (shell) => shell.mode.setSession('sampledStage', true), (shell) => colorTargets(shell).find((target) => target.id === 'stage')?.held, 'Turn off the sampled motion stage first.'],
    ['selection panels', 'the tween controls', (shell) => shell.mode.setSession('liveCurves', true), (shell) => heldPanel(shell, shell.mode.excludes(liveEditingExclusion).value, liveEditingExclusion), 'Close the tween controls first.'],
  ])('%s during %s', (_panel, _state, arrange, read, reason) => {
    const shell = shellOnTween();
    arrange(shell);
    expect(read(shell)).toBe(reason);
  });

  it('registers no reason while nothing holds the panel', () => {
    const shell = shellOnTween();
    expect(heldPanel(shell, libraryBlocked(shell), libraryExclusion)).toBeNull();
    expect(colorTargets(shell).find((target) => target.id === 'stage')?.held).toBeUndefined();
  });
});
