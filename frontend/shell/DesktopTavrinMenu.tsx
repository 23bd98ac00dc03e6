// The menu strip above the startup screen on the desktop: the menu names
// (not usable until the editor is open), the window's drag region, the
// update button and the window buttons.
import { useEffect, useState } from 'preact/hooks';
import smallLogoAddress from '../public/images/logo_s.svg';
import { applicationMenuNames } from './applicationMenu';
import { desktopUpdateState, downloadableRelease } from './desktopUpdates';
import { dragRegionAttribute } from '../host/hostBridge';
import type { ReadableFlag } from './readableFlag';
import { WindowControls } from './WindowControls';
import './menuBar.css';

export interface DesktopTavrinMenuProps {
  /** True once the editor behind the startup screen is ready. */
  updateReady: ReadableFlag;
  openUpdate: () => void;
}

function useFlag(flag: ReadableFlag): boolean {
  const [value, setValue] = useState(flag.value);
  useEffect(() => flag.subscribe(setValue), [flag]);
  return value;
}

const dragRegion = { [dragRegionAttribute]: '' };

function logWindowControlFailure(error: unknown): void {
  console.error('Desktop window control failed', error);
}

export function DesktopTavrinMenu({ updateReady, openUpdate }: DesktopTavrinMenuProps) {
  const editorReady = useFlag(updateReady);
  const release = downloadableRelease(desktopUpdateState.value);
  return (
    <nav class="menubar desktop-menubar" aria-label="Application menu">
      <span class="brand" role="img" aria-label="Tavrin Animator">
        <img src={smallLogoAddress} alt="" />
        <span>TAVRIN</span>
      </span>
      {applicationMenuNames.map((name) => (
        <button key={name} type="button" class="menu-button" disabled>
          {name}
        </button>
      ))}
      <div class="drag-region" aria-hidden="true" {...dragRegion} />
      {release && (
        <button type="button" class="update-available" disabled={!editorReady} onClick={openUpdate}>
          Update Available
        </button>
      )}
      <button type="button" class="publish" disabled>
        <span aria-hidden="true">↗</span> Export
      </button>
      <WindowControls onError={logWindowControlFailure} />
    </nav>
  );
}
