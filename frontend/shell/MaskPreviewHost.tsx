// Keeps the "Preview layer mask" dialog open while the editor's dialog slot
// holds it, and gives the slot back when the dialog closes.
import { useEffect } from 'preact/hooks';
import { showNotice } from '../document/editorView';
import { openMaskPreviewDialog } from '../stage/maskPreviewDialog';
import type { ShellState } from './shellState';

export function MaskPreviewHost({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  useEffect(() => {
    const store = shell.current.value;
    const dialog = openMaskPreviewDialog(store, document.body, (message) => showNotice(store, new Error(message)));
    const closed = () => onClose();
    dialog.element.addEventListener('close', closed);
    dialog.element.addEventListener('keydown', (event) => event.stopPropagation());
    return () => {
      dialog.element.removeEventListener('close', closed);
      dialog.close();
    };
  }, []);
  return null;
}
