import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { rectangle } from '../document/fixtures/fixtures';
import { setSelection } from '../document/editorView';
import { runGeometryRequest } from '../geometry/geometryClient';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { editorCommand, runCommand } from './commands';
import { createShellState } from './shellState';
import { finishDrawingFirst, shellStageTools } from './stageTools';

describe('tool commands and the drawing queue in the shell', () => {
  it('chooses tools through their commands; while drawing jobs are queued only drawing tools', async () => {
    const shell = createShellState(createEditorStore());
    const context = { shell, origin: null };
    expect(shell.tools.tool.value).toBe('select');
    setSelection(shell.current.value, ['shape-1']);
    runCommand(editorCommand('tool:brush'), context);
    expect(shell.tools.tool.value).toBe('brush');
    // Switching to another drawing tool clears the object selection.
    expect(shell.current.value.state.selection.value).toEqual([]);
    expect(editorCommand('tool:brush').pressed?.(context)).toBe(true);

    const tools = shellStageTools(shell);
    tools.queue.queueDrawingJob({ kind: 'paint-drop', drop: null });
    // The queue holds the editor at once; the controls show it only once the wait lasts.
    expect(shell.mode.drawingPending.value).toBe(true);
    expect(shell.mode.drawingShown.value).toBe(false);
    expect(tools.chooseTool('select')).toBe(false);
    runCommand(editorCommand('tool:hand'), context);
    expect(shell.tools.tool.value).toBe('brush');
    runCommand(editorCommand('tool:path'), context);
    expect(shell.tools.tool.value).toBe('path');

    // A save, tab switch or close waits for the queue, then runs.
    let repeated = 0;
    expect(finishDrawingFirst(shell, () => (repeated += 1))).toBe(true);
    await tools.queue.idle();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(repeated).toBe(1);
    expect(shell.mode.drawingPending.value).toBe(false);
    expect(shell.mode.drawingShown.value).toBe(false);
    // The job had no handler in this editor: its message is shown, nothing was drawn.
    expect(shell.current.value.state.notice.value).toBe('Error: The paint-drop drawing job is not available in this editor.');
    expect(finishDrawingFirst(shell, () => (repeated += 1))).toBe(false);
    expect(repeated).toBe(1);
  });

  it('lets the edit pipeline cancel the stage gesture and normalise a changed merge key in the geometry worker', async () => {
    const shell = createShellState(createEditorStore());
    shellStageTools(shell);
    const services = shell.current.value.services;
    expect(typeof services.cancelStageGesture).toBe('function');
    const requests: unknown[] = [];
    // The worker answers the unchanged shape by its index.
    setGeometryRunner(async (request) => (requests.push(request), [0]));
    try {
      const shape = rectangle('kept');
      const answer = await services.normalizeMergeKey!({ shapes: [shape], preserveStrokeCurves: false });
      expect(answer).toEqual({ artwork: [shape], selected: [] });
      expect(requests).toEqual([{ id: 1, shapes: [shape], preserveStrokeCurves: false }]);
    } finally {
      setGeometryRunner(runGeometryRequest);
    }
  });
});
