// The project file dialog (Save a new project folder, Open one of the back
// end's folders), the "Save changes?" dialog of a closing tab, and the
// recovery notice.
import { useEffect, useRef } from 'preact/hooks';
import { Dialog, restoreEditorFocus } from './dialogs';
import { desktopHost } from '../host/hostBridge';
import { recoveryOfferText } from '../document/recoveryCache';
import {
  cancelCloseTab,
  closeSaveDialog,
  discardAndCloseTab,
  NAME_RULE,
  dismissRecoveryOffer,
  openFromDialog,
  projectFiles,
  recoverDocument,
  saveAndCloseTab,
  saveDocument,
  validProjectName,
} from './projectFiles';
import { editorBusy, working, type ShellState } from './shellState';
import { symbolEditingExclusion } from './editorMode';

/** After an action ends with the dialog still open, the focus goes back to the control that started it. */
function useActionFocus(busy: boolean) {
  const starter = useRef<HTMLElement | null>(null);
  const status = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    if (busy) status.current?.focus();
    else if (starter.current) {
      const control = starter.current as HTMLButtonElement;
      starter.current = null;
      if (control.isConnected && !control.disabled) control.focus();
    }
  }, [busy]);
  return { starter, status };
}

export function ProjectFileDialog({ shell, kind }: { shell: ShellState; kind: 'save' | 'open' }) {
  const files = projectFiles(shell);
  const store = shell.current.value;
  const busy = working(shell);
  const copy = store.state.folder.value !== null;
  // The name is checked as it is typed; an empty field is not yet an error.
  const nameRefused = files.saveName.value !== '' && !validProjectName(files.saveName.value);
  const error = store.state.notice.value;
  const { starter, status } = useActionFocus(busy);
  const begin = (control: HTMLElement | null) => {
    starter.current = control;
  };
  const close = () => {
    if (busy) return;
    if (kind === 'save') closeSaveDialog(shell);
    else {
      const back = shell.dialogReturn.value;
      shell.dialog.value = null;
      shell.dialogReturn.value = null;
      restoreEditorFocus(shell, back);
    }
  };
  return (
    <Dialog
      kind="file-dialog"
      title={kind === 'save' ? 'Save project' : 'Open project'}
      closeLabel="Close dialog"
      focus={kind === 'save' ? '.name-input' : files.openFolders.value.length > 0 ? '.project-folder-choice' : '.dialog-close'}
      refuseClose={busy}
      onClose={close}
    >
      {kind === 'save' ? (
        <>
          <p class="eyebrow">PROJECT DIRECTORY</p>
          <h3>{copy ? 'Save a new copy' : 'Give your project a home'}</h3>
          <p>
            All editable vectors and project data stay together in a real <b>.tvn folder</b>.
          </p>
          <form
            onSubmit={(event) => {
              event.preventDefault();
              begin((event.currentTarget as HTMLFormElement).querySelector('button[type="submit"]'));
              void saveDocument(shell, true);
            }}
          >
            <label>
              Project name
              <input
                class="name-input"
                type="text"
                value={files.saveName.value}
                disabled={busy}
                aria-invalid={nameRefused ? 'true' : undefined}
                aria-describedby={nameRefused ? 'project-name-check' : undefined}
                onInput={(event) => (files.saveName.value = (event.currentTarget as HTMLInputElement).value)}
              />
            </label>
            {nameRefused && (
              <p id="project-name-check" class="name-check" role="status">
                {NAME_RULE}
              </p>
            )}
            <p class="hint">
              {desktopHost ? 'Choose a parent folder in the next dialog.' : 'Stored in the local development projects directory.'} Existing folders are never overwritten.
            </p>
            <div class="row">
              <button type="submit" disabled={busy}>
                {busy ? 'Saving…' : 'Save project folder'}
              </button>
              <button type="button" class="cancel-save" disabled={busy} onClick={close}>
                Cancel
              </button>
            </div>
          </form>
        </>
      ) : (
        <>
          <p class="eyebrow">LOCAL PROJECTS</p>
          <h3>Open a project</h3>
          {files.openFolders.value.length === 0 ? (
            <p>No saved .tvn folders yet. Save a project to get started.</p>
          ) : (
            <div class="project-folder-list">
              {files.openFolders.value.map((name) => (
                <button
                  key={name}
                  type="button"
                  class="project-folder-choice"
                  disabled={busy}
                  onClick={(event) => {
                    begin(event.currentTarget);
                    void openFromDialog(shell, name);
                  }}
                >
                  <span aria-hidden="true">▣</span> {name} <span aria-hidden="true">→</span>
                </button>
              ))}
            </div>
          )}
        </>
      )}
      {busy && (
        <p ref={status} class="feedback" role="status" tabIndex={-1}>
          {kind === 'save' ? 'Saving project…' : 'Opening project…'}
        </p>
      )}
      {error !== '' && (
        <p class="feedback error" role="alert">
          {error}
        </p>
      )}
    </Dialog>
  );
}

export function CloseDocumentDialog({ shell }: { shell: ShellState }) {
  const subject = projectFiles(shell).closeSubject.value;
  if (!subject) return null;
  return (
    <Dialog
      kind="close-document"
      title={`Save changes to ${subject.name}?`}
      closeLabel="Close dialog"
      focus="footer button"
      onClose={() => cancelCloseTab(shell)}
      footer={
        <>
          <button type="button" onClick={() => saveAndCloseTab(shell)}>
            Save and close
          </button>
          <button type="button" onClick={() => discardAndCloseTab(shell)}>
            Discard changes
          </button>
          <button type="button" onClick={() => cancelCloseTab(shell)}>
            Cancel
          </button>
        </>
      }
    />
  );
}

export function RecoveryNotice({ shell }: { shell: ShellState }) {
  const offer = projectFiles(shell).offers.value[0];
  if (!offer || shell.mode.excludes(symbolEditingExclusion).value) return null;
  const busy = editorBusy(shell);
  return (
    <div class="notice recovery-notice" role="status">
      <span>{recoveryOfferText(offer)}</span>
      <button type="button" class="recover-changes" disabled={busy} onClick={(event) => void recoverDocument(shell, event.currentTarget)}>
        Recover changes
      </button>
      <button type="button" class="dismiss-recovery" disabled={busy} onClick={() => dismissRecoveryOffer(shell)}>
        Dismiss
      </button>
    </div>
  );
}
