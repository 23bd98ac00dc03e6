import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setGesture } from '../document/editorView';
import { commandEnabled, editorCommand, runCommand } from './commands';
import { shellStageView } from './DocumentSettingsPanel';
import { createShellState } from './shellState';
import { followViewSettings } from './StageViewport';
import { shellSnapper } from './stageSnapping';
import { rotateStageView } from './stageViewCommands';

describe('View menu on the stage view', () => {
  it('turns the view in 15° steps within 0 to 359, and resets it only when turned', () => {
    const shell = createShellState(createEditorStore());
    const context = { shell, origin: null };
    const view = shellStageView(shell);
    const reset = editorCommand('resetViewRotation');
    expect(commandEnabled(reset, context)).toBe(false);
    runCommand(editorCommand('rotateViewLeft'), context);
    expect(view.rotation.value).toBe(345);
    runCommand(editorCommand('rotateViewRight'), context);
    runCommand(editorCommand('rotateViewRight'), context);
    expect(view.rotation.value).toBe(15);
    expect(runCommand(reset, context)).toBe(true);
    expect(view.rotation.value).toBe(0);
  });

  it('refuses to turn the view during a stage gesture', () => {
    const shell = createShellState(createEditorStore());
    setGesture(shell.current.value, true);
    expect(runCommand(editorCommand('rotateViewRight'), { shell, origin: null })).toBe(false);
    expect(shellStageView(shell).rotation.value).toBe(0);
  });

  it('carries grid, rulers, guides and onion skin from the menu to the stage view', () => {
    const shell = createShellState(createEditorStore());
    const context = { shell, origin: null };
    const view = shellStageView(shell);
    const stop = followViewSettings(shell, view);
    const rulers = shell.preferences.value.rulersVisible;
    const guides = shell.preferences.value.guidesVisible;
    shell.view.value = { ...shell.view.value, gridWidth: 35, gridHeight: 12 };
    runCommand(editorCommand('toggleGrid'), context);
    runCommand(editorCommand('toggleRulers'), context);
    runCommand(editorCommand('toggleGuides'), context);
    runCommand(editorCommand('toggleOnionSkin'), context);
    expect(view.grid.value).toEqual({ shown: true, width: 35, height: 12 });
    expect([view.showRulers.value, view.showGuides.value]).toEqual([!rulers, !guides]);
    expect(view.onion.value.enabled).toBe(true);
    runCommand(editorCommand('resetGrid'), context);
    expect(view.grid.value).toEqual({ shown: true, width: 20, height: 20 });
    stop();
    runCommand(editorCommand('toggleGrid'), context);
    expect(view.grid.value.shown).toBe(true);
  });
});

describe('rotating the stage view', () => {
  it('returns to 0 after 24 turns of 15° to the right, and keeps any angle within 0 to 359', () => {
    const shell = createShellState(createEditorStore());
    const view = shellStageView(shell);
    for (let turn = 0; turn < 24; turn += 1) runCommand(editorCommand('rotateViewRight'), { shell, origin: null });
    expect(view.rotation.value).toBe(0);
    expect([rotateStageView(shell, -15), view.rotation.value]).toEqual([true, 345]);
    expect([rotateStageView(shell, 735), view.rotation.value]).toEqual([true, 15]);
  });

  it('clears the snap indicator', () => {
    const shell = createShellState(createEditorStore());
    const snapper = shellSnapper(shell);
    shell.preferences.value = { ...shell.preferences.value, snapGrid: true };
    snapper.snapStagePoint({ x: 41, y: 39 }, false);
    expect(snapper.indicator.value).not.toBeNull();
    rotateStageView(shell, 90);
    expect(snapper.indicator.value).toBeNull();
  });

  const holds: Array<[string, (shell: ReturnType<typeof createShellState>) => void]> = [
    ['sampled motion', (shell) => shell.mode.setSession('sampledStage', true)],
    ['a live session', (shell) => shell.mode.setSession('liveCurves', true)],
    ['text editing', (shell) => shell.mode.setGesture('textEdit', true)],
    ['an unfinished Pen path', (shell) => shell.mode.setGesture('penPath', true)],
    ['a stage gesture', (shell) => setGesture(shell.current.value, true)],
  ];
  it.each(holds)('is refused during %s', (_name, hold) => {
    const shell = createShellState(createEditorStore());
    hold(shell);
    expect(rotateStageView(shell, 30)).toBe(false);
    expect(shellStageView(shell).rotation.value).toBe(0);
  });
});
