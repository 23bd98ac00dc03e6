// The update screen, the plug-ins screen and page, the About screen and the
// "Editor help" dialog.
import { useComputed } from '@preact/signals';
import { useEffect, useRef, useState } from 'preact/hooks';
import { Dialog, focusDialogDefault } from './dialogs';
import {
  checkForUpdate,
  desktopUpdateState,
  downloadUpdate,
  installUpdate,
  setIncludePrereleases,
  updateErrorText,
  type DownloadProgress,
} from './desktopUpdates';
import {
  choosePluginFolder,
  discoverPlugins,
  pluginScanStatus,
  readEnabledPlugins,
  readPluginFolder,
  setPluginEnabled,
  storePluginFolder,
  type PluginDiscovery,
} from './plugins';
import { errorMessage, updateBlockReason, type ShellState } from './shellState';
import { frontendVersion } from './version';

type UpdatePhase = 'downloading' | 'installing' | null;

export function UpdateScreen({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  const state = desktopUpdateState.value;
  const [phase, setPhase] = useState<UpdatePhase>(null);
  const [progress, setProgress] = useState<DownloadProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);
  const blockReason = useComputed(() => updateBlockReason(shell)).value;
  useEffect(() => {
    void checkForUpdate();
    return () => void (alive.current = false);
  }, []);

  const release = state.release;
  const ticket = release?.ticket;
  const running = phase !== null;

  const downloadAndInstall = async () => {
    if (ticket === undefined || running || updateBlockReason(shell) !== null || desktopUpdateState.value.checking) return;
    setPhase('downloading');
    setProgress(null);
    setError(null);
    try {
      await downloadUpdate(ticket, (message) => alive.current && setProgress(message));
      const reason = updateBlockReason(shell);
      const now = desktopUpdateState.value;
      if (reason !== null || now.release?.ticket !== ticket || now.checking) {
        if (alive.current) setError(reason ?? 'Check for updates again before installing.');
        return;
      }
      if (alive.current) setPhase('installing');
      await installUpdate(ticket);
    } catch (failure) {
      if (alive.current) setError(updateErrorText(failure));
    } finally {
      if (alive.current) setPhase(null);
    }
  };

  let statusLine;
  if (phase === 'downloading') {
    const total = progress?.total;
    statusLine = (
      <>
        <span>Downloading and verifying the update…</span>
        <progress max={total ?? 1} value={total !== undefined ? progress!.received : undefined} />
      </>
    );
  } else if (phase === 'installing') statusLine = 'Installing the update. Tavrin Animator will close.';
  else if (state.checking) statusLine = 'Checking for updates…';
  else if (error ?? state.error) statusLine = error ?? state.error;
  else if (release?.unavailable) statusLine = release.unavailable;
  else if (ticket !== undefined) statusLine = blockReason ?? 'An update is available. Tavrin Animator will close to install it.';
  else statusLine = 'No newer release is available.';

  return (
    <Dialog
      title="Tavrin Animator Update"
      closeLabel="Close Update"
      focus="footer button"
      onClose={onClose}
      refuseClose={running}
      footer={
        <>
          <button
            type="button"
            disabled={state.checking || running}
            onClick={() => {
              setError(null);
              void checkForUpdate();
            }}
          >
            Check again
          </button>
          {ticket !== undefined && (
            <button type="button" class="install" disabled={running || state.checking || blockReason !== null} onClick={() => void downloadAndInstall()}>
              Download and install
            </button>
          )}
        </>
      }
    >
      <dl class="update-versions">
        <dt>Installed version</dt>
        <dd>{state.installed}</dd>
        <dt>Latest version</dt>
        <dd>{release?.latest ?? '—'}</dd>
      </dl>
      <label class="check">
        <input
          type="checkbox"
          checked={state.includePrereleases}
          disabled={state.checking || running}
          onChange={(event) => {
            setError(null);
            setIncludePrereleases(event.currentTarget.checked);
          }}
        />
        Subscribe to prereleases
      </label>
      <p class="update-status" role="status">{statusLine}</p>
    </Dialog>
  );
}

export function PluginsScreen({ onClose }: { onClose: () => void }) {
  const [scanning, setScanning] = useState(false);
  const [discovery, setDiscovery] = useState<PluginDiscovery | null>(null);
  const [enabled, setEnabled] = useState<string[]>([]);
  const [scanError, setScanError] = useState<string | null>(null);
  const [saveError, setSaveError] = useState<string | null>(null);
  const dialog = useRef<HTMLDialogElement | null>(null);
  const alive = useRef(true);
  const scanningNow = useRef(false);

  const scan = async () => {
    if (scanningNow.current) return;
    scanningNow.current = true;
    setScanning(true);
    setSaveError(null);
    try {
      const found = await discoverPlugins();
      if (!alive.current) return;
      setDiscovery(found);
      setEnabled(readEnabledPlugins(found.folder));
      setScanError(null);
    } catch (failure) {
      if (!alive.current) return;
      setDiscovery(null);
      setScanError(typeof failure === 'string' ? failure : 'Could not scan the plugin folders.');
    } finally {
      scanningNow.current = false;
      if (alive.current) {
        setScanning(false);
        if (dialog.current) focusDialogDefault(dialog.current);
      }
    }
  };

  useEffect(() => {
    void scan();
    return () => void (alive.current = false);
  }, []);

  const status = scanning ? 'Scanning plugin folders…' : scanError ?? (discovery ? pluginScanStatus(discovery.plugins.length) : '');
  return (
    <Dialog
      title="Plugins"
      closeLabel="Close Plugins"
      dialogRef={dialog}
      onClose={onClose}
      footer={<button type="button" disabled={scanning} onClick={() => void scan()}>Scan again</button>}
    >
      <p role="status">{status}</p>
      {saveError !== null && <p role="alert">{saveError}</p>}
      {discovery && !scanning && (
        <>
          <ul class="plugin-list" aria-label="Discovered packages">
            {discovery.plugins.map((plugin) => (
              <li key={plugin.id}>
                <input
                  type="checkbox"
                  aria-label={`Enable ${plugin.name}`}
                  checked={enabled.includes(plugin.id)}
                  disabled={scanning}
                  onChange={(event) => {
                    const box = event.currentTarget;
                    try {
                      setEnabled(setPluginEnabled(discovery.folder, plugin.id, box.checked));
                      setSaveError(null);
                    } catch {
                      box.checked = enabled.includes(plugin.id);
                      setSaveError('Could not save the plugin setting.');
                    }
                  }}
                />
                <b>{plugin.name}</b> <span>{plugin.version}</span> <code>{plugin.id}</code>
                {plugin.description !== '' && <p>{plugin.description}</p>}
              </li>
            ))}
          </ul>
          <h3>Plugin folder</h3>
          <code>{discovery.folder}</code>
          {discovery.issues.length > 0 && (
            <details>
              <summary>Scan issues ({discovery.issues.length})</summary>
              <ul>
                {discovery.issues.map((issue, index) => (
                  <li key={index}>{issue}</li>
                ))}
              </ul>
            </details>
          )}
        </>
      )}
    </Dialog>
  );
}

/** The "Plugins" page of Preferences (desktop only). */
export function PluginsPage() {
  const read = (): { folder: string | null; error: string | null } => {
    try {
      return { folder: readPluginFolder(), error: null };
    } catch {
      return { folder: null, error: 'Could not read the plugin folder preference.' };
    }
  };
  const [state, setState] = useState(read);
  const [choosing, setChoosing] = useState(false);
  const choose = async () => {
    setChoosing(true);
    try {
      const chosen = await choosePluginFolder();
      if (chosen !== null) {
        storePluginFolder(chosen);
        setState({ folder: chosen, error: null });
      }
    } catch (failure) {
      setState((previous) => ({ ...previous, error: typeof failure === 'string' ? failure : errorMessage(failure, 'Could not change the plugin folder.') }));
    } finally {
      setChoosing(false);
    }
  };
  const useDefault = () => {
    try {
      storePluginFolder(null);
      setState({ folder: null, error: null });
    } catch {
      setState((previous) => ({ ...previous, error: 'Could not reset the plugin folder.' }));
    }
  };
  return (
    <div class="plugins-content">
      <p class="field">
        <span>Plugin folder</span> <code>{state.folder ?? 'plugins in your data folder'}</code>
      </p>
      <div class="row">
        <button type="button" disabled={choosing} onClick={() => void choose()}>Choose folder…</button>
        <button type="button" disabled={choosing || state.folder === null} onClick={useDefault}>Use default</button>
      </div>
      {state.error !== null && <p role="alert">{state.error}</p>}
    </div>
  );
}

export function AboutScreen({ onClose }: { onClose: () => void }) {
  return (
    <Dialog title="About Tavrin Animator" closeLabel="Close About" onClose={onClose}>
      <p>Tavrin Animator is a 2D vector animation editor for drawing artwork and animating it on a timeline.</p>
      <dl class="about-list">
        <dt>Version</dt>
        <dd>{frontendVersion}</dd>
        <dt>Made by</dt>
        <dd>The Tavrin Animator developers</dd>
        <dt>Git repository</dt>
        <dd>Link coming soon</dd>
      </dl>
    </Dialog>
  );
}

const helpShortcuts: [string, string][] = [
  ['V / R / O / N / Y', 'Selection / rectangle / oval / line / pencil'],
  ['F5 / F6 / F7', 'Insert frame / keyframe / blank keyframe'],
  ['Shift + F5 / Shift + F6', 'Delete selected frames / remove selected keyframes'],
  ['Enter / Ctrl or Cmd + Enter', 'Play timeline / accelerated preview'],
  ['Ctrl or Cmd + Z / Shift + Z', 'Undo / redo'],
  ['Ctrl or Cmd + S / O / D', 'Save / open / duplicate selection'],
];

export function EditorHelpDialog({ onClose }: { onClose: () => void }) {
  return (
    <Dialog kind="editor-help-dialog" title="Editor help" closeLabel="Close dialog" onClose={onClose}>
      <p>
        {[
          'Draw and edit vector artwork, organize it in layers, and animate symbols with keyframes',
          'and tweens. Save your work as a project folder or choose File → Export to see the formats',
          'available in this editor.',
        ].join(' ')}
      </p>
      <h3>Default shortcuts</h3>
      <dl class="help-shortcuts">
        {helpShortcuts.map(([keys, meaning]) => (
          <div key={keys}>
            <dt><kbd>{keys}</kbd></dt>
            <dd>{meaning}</dd>
          </div>
        ))}
      </dl>
      <p class="hint">Change bindings in Window → Keyboard Shortcuts.</p>
      <p class="hint">
        In the browser editor, use Control → Preview saved scripts to run frame scripts. Timeline playback, Test Movie and ordinary exports run without frame scripts.
      </p>
    </Dialog>
  );
}
