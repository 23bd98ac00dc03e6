// The script editor of one script session in a window of its own. The page
// announces itself on the session's channel as soon as it listens; the editor
// arrives over that channel, and until it does the window says so. The
// document stays in the main window: applying, removing and file operations
// are requests to it.
import { useEffect, useMemo } from 'preact/hooks';
import { ScriptPanel } from '../scripting/ScriptPanel';
import { openScriptWindowClient } from '../scripting/scriptWindowClient';
import { subscribeCodeEditorPreferences } from './editorPreferences';
import { onThemeChange } from './themes';
import './scriptEditor.css';

export interface FloatingScriptPanelProps {
  /** The script session this window belongs to. */
  session: string;
}

const editorOptions = { subscribePreferences: subscribeCodeEditorPreferences, subscribeTheme: onThemeChange };

export function FloatingScriptPanel({ session }: FloatingScriptPanelProps) {
  const client = useMemo(() => openScriptWindowClient(session), [session]);
  useEffect(() => () => client.dispose(), [client]);

  const opened = client.opened.value;
  if (!opened) {
    return (
      <section class="floating-script-panel" data-script-session={session} aria-label="Script Editor">
        <h1>Script Editor</h1>
        <p>Connecting to the main window…</p>
      </section>
    );
  }
  const frame = opened.frameNumber;
  return (
    <section class="floating-script-panel" data-script-session={session} aria-label="Script Editor">
      <ScriptPanel
        handle={client.panel}
        source={client.draft.value}
        onSource={(text) => (client.draft.value = text)}
        workspace={client.workspace}
        operate={client.operate}
        frameFiles={client.frameFiles.value}
        timelineName={opened.timelineName}
        frameNumber={frame}
        savedSource={frame === undefined ? undefined : client.savedSource.value}
        selection={opened.selection}
        location="floating"
        move={(where) => void client.move(where)}
        close={client.close}
        apply={frame === undefined ? undefined : (text) => client.apply(text)}
        remove={frame === undefined ? undefined : () => client.apply(null)}
        error={client.notice.value}
        browserPopup={opened.kind === 'popup'}
        alwaysOnTop={opened.kind === 'picture-in-picture'}
        editorOptions={editorOptions}
      />
    </section>
  );
}
