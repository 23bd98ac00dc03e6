// The edit commands of the symbol timeline's frame grid keys: undo and redo,
// paste after the current frame, and copy, cut, duplicate, remove or clear
// over the frame range, on the checked tracks when the active layer is one of
// several checked, else on the active layer when it may be edited.
import type { GridCommand } from './symbolFrameGrid';
import type { SymbolTimelineDraft } from './symbolTimelineDraft';
import { requireEditableSymbolLayer } from './symbolTimelineProject';

/** The grid commands that edit; the others move the focus. */
export type GridEditCommand = Exclude<GridCommand, 'left' | 'right' | 'first' | 'last' | 'up' | 'down'>;

type GridEditor = Pick<SymbolTimelineDraft, 'undo' | 'redo' | 'lastCopy' | 'insertCopiedTracks' | 'insertCopiedFrames' | 'copyRange' | 'rangeOperation'> & {
  readonly view: { peek(): { frame: number; layer: string; tracks: string[] } };
  readonly draft: { peek(): Parameters<typeof requireEditableSymbolLayer>[0] };
};

function editable(editor: GridEditor, layer: string): boolean {
  try {
    requireEditableSymbolLayer(editor.draft.peek(), layer);
    return true;
  } catch {
    return false;
  }
}

export function runSymbolGridCommand(editor: GridEditor, command: GridEditCommand): void {
  const view = editor.view.peek();
  const checked = view.tracks.length > 1 && view.tracks.includes(view.layer);
  if (command === 'undo') editor.undo();
  else if (command === 'redo') editor.redo();
  else if (command === 'paste') {
    if (editor.lastCopy === 'tracks') editor.insertCopiedTracks(view.frame + 1);
    else editor.insertCopiedFrames(view.frame + 1);
  } else if (checked) {
    if (command === 'copy' || command === 'cut') editor.copyRange(command === 'cut', view.tracks);
    else editor.rangeOperation(command, view.tracks);
  } else if (editable(editor, view.layer)) {
    if (command === 'copy' || command === 'cut') editor.copyRange(command === 'cut');
    else editor.rangeOperation(command);
  }
}
