// The page's entry: decides whether this page is the editor or the floating
// script editor of one script session, and boots the editor behind the
// startup screen. Everything else loads lazily from here.
import './boot.css';
import { desktopHost, softwareCompositing } from '../host/hostBridge';
import { installDesktopPenHook } from '../tools/desktopPenHook';
import { preloadEditorCode } from './editorCode';
import { scriptPanelSession } from './scriptPanelRoute';
import { showStartupScreen } from './startupScreen';

// The startup screen as the page first had it, to show it again later.
const savedStartupNode = document.getElementById('startup-screen')?.cloneNode(false) as HTMLElement | undefined;

function appElement(): HTMLElement {
  const app = document.getElementById('app');
  if (!app) throw new Error('The page has no editor element.');
  return app;
}

async function restoreTheme(): Promise<void> {
  const themes = await import('./themes');
  await (desktopHost ? themes.restoreDesktopTheme() : themes.applyStoredWebTheme());
}

function showStartupScreenAgain(): void {
  if (document.getElementById('startup-screen') || !savedStartupNode) return;
  const host = savedStartupNode.cloneNode(false) as HTMLElement;
  document.getElementById('app')?.before(host);
  showStartupScreen(host, '[data-help-menu]').ready();
}

// The share of a start-up done after each of its steps, as measured in both
// hosts: the editor's code (fetched and parsed, file by file, then run) is
// most of the wait, mounting the editor and restoring the theme the rest.
const EDITOR_CODE_DONE = 0.8;
const EDITOR_MOUNTED_DONE = 0.92;

/** Boots the editor behind the startup screen; failures go to the screen. */
export async function bootEditor(): Promise<void> {
  if (softwareCompositing) document.documentElement.dataset.compositing = 'software';
  const host = document.getElementById('startup-screen');
  const screen = host ? showStartupScreen(host, '#drawing-stage') : null;
  // What the first screen does not show (the dialogs) loads once it is up.
  let shown = () => {};
  const editorShown = new Promise<void>((resolve) => (shown = resolve));
  try {
    preloadEditorCode(document, (share) => screen?.progress(share * EDITOR_CODE_DONE));
    const { startEditor } = await import('./startEditor');
    performance.mark('tavrin:editor-code');
    screen?.progress(EDITOR_CODE_DONE);
    await startEditor(appElement(), editorShown);
    performance.mark('tavrin:editor-mounted');
    screen?.progress(EDITOR_MOUNTED_DONE);
  } catch (error) {
    console.error('Unable to start Tavrin Animator', error);
    screen?.failed();
    return;
  }
  try {
    await restoreTheme();
  } catch (error) {
    console.warn('Unable to restore the theme', error);
  }
  screen?.ready();
  shown();
  window.addEventListener('tavrin:show', showStartupScreenAgain);
}

async function becomeScriptPanel(session: string): Promise<void> {
  document.getElementById('startup-screen')?.remove();
  const app = appElement();
  app.removeAttribute('inert');
  app.removeAttribute('aria-hidden');
  document.title = 'Script Editor · Tavrin Animator';
  const [{ h, render }, { FloatingScriptPanel }, themes] = await Promise.all([
    import('preact'),
    import('./FloatingScriptPanel'),
    import('./themes'),
    import('./tokens.css'),
  ]);
  render(h(FloatingScriptPanel, { session }), app);
  if (desktopHost) themes.followDesktopTheme();
  else themes.followWebTheme();
}

const session = scriptPanelSession(location.hash);
if (session !== null) {
  becomeScriptPanel(session).catch((error) => console.error('Unable to open the script editor', error));
} else {
  // The desktop host may push pen samples from the first pointer event on.
  if (desktopHost) installDesktopPenHook(window);
  void bootEditor();
}
