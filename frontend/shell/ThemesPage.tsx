// The "Themes" page of Preferences: desktop themes from a themes folder
// through the host, or the built-in web themes in a browser.
import { useEffect, useRef, useState } from 'preact/hooks';
import { desktopHost } from '../host/hostBridge';
import { Feedback } from './dialogs';
import { errorMessage } from './shellState';
import {
  chooseDesktopThemeFolder,
  desktopThemeCatalog,
  readStoredDesktopTheme,
  readStoredWebTheme,
  selectDesktopTheme,
  selectWebTheme,
  webThemeNames,
} from './themes';

const themeError = (failure: unknown) => errorMessage(failure, 'Could not change the theme.');

export function ThemesPage() {
  const stored = desktopHost ? readStoredDesktopTheme() : { folder: null, name: readStoredWebTheme() };
  const [folder, setFolder] = useState<string | null>(stored.folder);
  const [listedFolder, setListedFolder] = useState<string | null>(null);
  const [name, setName] = useState<string | null>(stored.name);
  const [themes, setThemes] = useState<string[]>(desktopHost ? [] : [...webThemeNames]);
  const [running, setRunning] = useState(desktopHost);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);
  const state = useRef({ folder, name });
  state.current = { folder, name };

  const run = async (action: () => Promise<void>) => {
    setRunning(true);
    setError(null);
    try {
      await action();
    } catch (failure) {
      if (alive.current) setError(themeError(failure));
    } finally {
      if (alive.current) setRunning(false);
    }
  };

  const refresh = (nextFolder: string | null, keep: boolean, force = false) =>
    run(async () => {
      const catalog = await desktopThemeCatalog(nextFolder);
      const current = state.current;
      const nextName = keep && current.name !== null && catalog.themes.includes(current.name) ? current.name : null;
      if (nextFolder !== current.folder || nextName !== current.name || (force && nextName !== null)) {
        await selectDesktopTheme(nextFolder, nextName);
      }
      if (!alive.current) return;
      setFolder(nextFolder);
      setName(nextName);
      setListedFolder(catalog.folder);
      setThemes(catalog.themes);
    });

  useEffect(() => {
    if (desktopHost) void refresh(stored.folder, true);
    return () => void (alive.current = false);
  }, []);

  const choose = (value: string) => {
    const next = value === '' ? null : value;
    void run(async () => {
      if (desktopHost) await selectDesktopTheme(state.current.folder, next);
      else await selectWebTheme(next);
      if (alive.current) setName(next);
    });
  };

  return (
    <div class="themes-content">
      {desktopHost && (
        <div class="field">
          <span>Themes folder</span>
          <code class="themes-folder">{listedFolder ?? folder ?? 'Default themes folder'}</code>
          <div class="row">
            <button
              type="button"
              disabled={running}
              onClick={() =>
                void run(async () => {
                  const chosen = await chooseDesktopThemeFolder();
                  if (chosen !== null) await refresh(chosen, chosen === state.current.folder);
                })
              }
            >
              Choose folder…
            </button>
            <button type="button" disabled={running || folder === null} onClick={() => void refresh(null, false)}>Use default folder</button>
            <button type="button" disabled={running} onClick={() => void refresh(state.current.folder, true, true)}>Refresh themes</button>
          </div>
        </div>
      )}
      <label class="field">
        <span>Theme</span>
        <select class="theme-select" value={name ?? ''} disabled={running} onChange={(event) => choose(event.currentTarget.value)}>
          <option value="">Dark</option>
          {themes.map((theme) => (
            <option key={theme} value={theme}>{theme}</option>
          ))}
        </select>
      </label>
      {desktopHost && (
        <p class="hint">
          Each theme is a folder containing <code>theme.css</code>. It can include images and fonts referenced by the stylesheet.
        </p>
      )}
      {error !== null && <Feedback error={error} />}
    </div>
  );
}
