// The open document's embedded faces in the page's font set: one registrar
// per editor shell follows the current document's font assets, and the stage
// repaints when faces come or go.
import { effect, signal, type Signal } from '@preact/signals';
import type { Asset } from '../document/records';
import { setStatus } from '../document/editorView';
import { createProjectFontRegistrar, type ProjectFontRegistration } from '../text/projectFonts';
import type { ShellState } from './shellState';

interface ShellProjectFonts {
  /** Raised whenever the registration added or removed faces, for the stage to repaint. */
  revision: Signal<number>;
  current(): ProjectFontRegistration | undefined;
}

type ProjectFontRegistrar = ShellProjectFonts & { update(assets: readonly Asset[]): unknown; dispose(): void };

declare module './shellState' {
  interface WindowFonts {
    /** Follows the current document's font assets in the page's font set. */
    registrar?: ProjectFontRegistrar;
  }
}

function registrarOf(shell: ShellState): ProjectFontRegistrar {
  let known = shell.window.fonts.registrar;
  if (!known) {
    const revision = signal(0);
    const registrar = createProjectFontRegistrar({
      fontSet: () => document.fonts as unknown as FontFaceSet & { has(face: FontFace): boolean },
      repaint: () => {
        revision.value += 1;
      },
      report: (message) => setStatus(shell.current.value, message),
    });
    known = { revision, current: registrar.current, update: registrar.update, dispose: registrar.dispose };
    shell.window.fonts.registrar = known;
  }
  return known;
}

/** The shell's project fonts: the current registration (for Test Movie) and the repaint signal. */
export function shellProjectFonts(shell: ShellState): ShellProjectFonts {
  return registrarOf(shell);
}

/** Registers the current document's faces on every change of its font assets; answers the uninstaller. */
export function installProjectFontRegistration(shell: ShellState): () => void {
  if (typeof document === 'undefined' || !document.fonts) return () => {};
  const registrar = registrarOf(shell);
  let seen: readonly Asset[] | undefined;
  const stop = effect(() => {
    const assets = shell.current.value.state.document.value.assets;
    // Documents are immutable: an unchanged assets list cannot change the key.
    if (assets === seen) return;
    seen = assets;
    registrar.update(assets);
  });
  return () => {
    stop();
    registrar.dispose();
  };
}
