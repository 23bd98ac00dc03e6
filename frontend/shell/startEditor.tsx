// The editor shell: menu bar, error line and the drawing stage. This is the
// frame the editor's panels, tools and documents are mounted into.
import { render } from 'preact';
import { useState } from 'preact/hooks';
import smallLogoAddress from '../public/images/logo_s.svg';
import { applicationMenuNames } from './applicationMenu';
import { desktopHost, dragRegionAttribute } from './hostBridge';
import { WindowControls } from './WindowControls';
import './tokens.css';
import './menuBar.css';
import './editorShell.css';

const dragRegion = { [dragRegionAttribute]: '' };

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return 'The window command failed.';
}

export function EditorShell() {
  const [error, setError] = useState<string | null>(null);
  return (
    <div class="editor-shell">
      <nav class={desktopHost ? 'menubar desktop-menubar' : 'menubar'} aria-label="Application menu">
        <span class="brand" role="img" aria-label="Tavrin Animator">
          <img src={smallLogoAddress} alt="" />
          <span>TAVRIN</span>
        </span>
        {applicationMenuNames.map((name) => (
          <div key={name} class="menu-host">
            <button
              type="button"
              aria-disabled="true"
              data-application-menu={name}
              data-help-menu={name === 'Help' ? '' : undefined}
              data-workspace-menu={name === 'Window' ? '' : undefined}
            >
              {name}
            </button>
          </div>
        ))}
        {desktopHost && <div class="drag-region" aria-hidden="true" {...dragRegion} />}
        {desktopHost && <WindowControls onError={(failure) => setError(errorText(failure))} />}
      </nav>
      {error !== null && (
        <div class="notice error" role="alert">
          <span>{error}</span>
          <button type="button" onClick={() => setError(null)}>
            Dismiss
          </button>
        </div>
      )}
      <main class="editor-stage-area">
        <div id="drawing-stage" class="drawing-stage" tabIndex={0} aria-label="Drawing stage" />
      </main>
    </div>
  );
}

function nextUpdateTick(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Mounts the editor shell on element; resolves once it has rendered. */
export async function startEditor(element: HTMLElement): Promise<void> {
  render(<EditorShell />, element);
  await nextUpdateTick();
}
