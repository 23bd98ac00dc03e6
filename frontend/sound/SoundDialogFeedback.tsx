// The two feedback lines under a sound dialog: the error, when there is one,
// as an alert, and the running status for screen readers.
export function SoundDialogFeedback({ error, status }: { error: string | null | undefined; status: string }) {
  return (
    <>
      {error && (
        <p class="feedback error" role="alert">
          {error}
        </p>
      )}
      <p class="feedback" role="status">
        {status}
      </p>
    </>
  );
}
