// The script editor of one script session in a window of its own. The page
// announces itself on the session's channel as soon as it listens; the editor
// itself arrives over that channel, and until it does the window says so.
import { useEffect } from 'preact/hooks';

export interface FloatingScriptPanelProps {
  /** The script session this window belongs to. */
  session: string;
}

/** The broadcast channel between the main window and the script window of a session. */
export const scriptChannelName = (session: string) => `tavrin-script-${session}`;

export function FloatingScriptPanel({ session }: FloatingScriptPanelProps) {
  useEffect(() => {
    const channel = new BroadcastChannel(scriptChannelName(session));
    channel.postMessage({ type: 'ready' });
    return () => channel.close();
  }, [session]);
  return (
    <section class="floating-script-panel" data-script-session={session} aria-label="Script Editor">
      <h1>Script Editor</h1>
      <p>Connecting to the main window…</p>
    </section>
  );
}
