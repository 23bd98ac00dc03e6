// The format the Export dialog opens on: the one last chosen in it, or the one
// a command that opens it on a format set. Kept apart from the dialog so that
// those commands do not load the export code with the editor's first screen.
import type { ExportKind } from './exportRunners';

/** The dialog's remembered format options; the dialog adds the rest of them. */
export const exportFormatChoice: { kind: ExportKind } = { kind: 'png' };

/** The kind the dialog opens with next time. */
export function chooseExportKind(kind: ExportKind): void {
  exportFormatChoice.kind = kind;
}
