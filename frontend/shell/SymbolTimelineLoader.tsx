// Loads the symbol timeline editor on demand. While it loads, a dialog
// "Loading symbol tools" offers "Cancel symbol loading" (Escape cancels too);
// a failed load says so in the same dialog.
import { useEffect, useState } from 'preact/hooks';
import type { ComponentType } from 'preact';
import type { SymbolTimelineProps } from './SymbolTimeline';
import { Dialog } from './dialogs';

type Loaded = { component: ComponentType<SymbolTimelineProps> } | { error: string } | null;

export function SymbolTimelineLoader(props: SymbolTimelineProps) {
  const [loaded, setLoaded] = useState<Loaded>(null);
  useEffect(() => {
    let live = true;
    import('./SymbolTimeline').then(
      (module) => live && setLoaded({ component: module.default }),
      (error: unknown) => live && setLoaded({ error: error instanceof Error ? error.message : String(error) }),
    );
    return () => {
      live = false;
    };
  }, []);
  if (loaded === null || 'error' in loaded) {
    return (
      <Dialog kind="symbol-loading" title="Loading symbol tools" onClose={props.cancel}>
        {loaded === null ? (
          <p role="status">Loading symbol tools…</p>
        ) : (
          <p class="feedback error" role="alert">Could not load symbol tools. Close this dialog, save your work, then reload and try again.</p>
        )}
        <button type="button" onClick={props.cancel}>Cancel symbol loading</button>
      </Dialog>
    );
  }
  const Timeline = loaded.component;
  return <Timeline {...props} />;
}
