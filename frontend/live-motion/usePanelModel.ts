// The live handle panels keep one plain model object for the component's life
// and re-render when it says its state changed; the model is mounted (watchers
// started) while the component is.
import { useEffect, useReducer, useRef } from 'preact/hooks';

/** Keeps one panel model for the component's life, mounted while it is. */
export function usePanelModel<M extends { mount(): void; unmount(): void }>(create: (changed: () => void) => M): M {
  const [, refresh] = useReducer((count: number) => count + 1, 0);
  const model = useRef<M | null>(null);
  if (!model.current) model.current = create(() => refresh(undefined));
  const panel = model.current;
  useEffect(() => {
    panel.mount();
    return () => panel.unmount();
  }, [panel]);
  return panel;
}

/** The text with its first letter in upper case, for labels built from a lower-case subject. */
export const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);
