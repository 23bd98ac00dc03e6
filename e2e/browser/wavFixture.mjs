// WAV files made by the browser tests themselves, so no sound file is
// checked in or depends on the machine.

/** A PCM16 WAV of `frames` samples a channel at `rate`; `sample(i, channel)` gives the i-th sample of a channel. */
export function pcm16Wav(frames, rate, sample, channels = 1) {
  const data = frames * channels * 2;
  const bytes = Buffer.alloc(44 + data);
  bytes.write('RIFF', 0, 'latin1');
  bytes.writeUInt32LE(36 + data, 4);
  bytes.write('WAVEfmt ', 8, 'latin1');
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(1, 20);
  bytes.writeUInt16LE(channels, 22);
  bytes.writeUInt32LE(rate, 24);
  bytes.writeUInt32LE(rate * channels * 2, 28);
  bytes.writeUInt16LE(channels * 2, 32);
  bytes.writeUInt16LE(16, 34);
  bytes.write('data', 36, 'latin1');
  bytes.writeUInt32LE(data, 40);
  for (let i = 0; i < frames; i++) for (let c = 0; c < channels; c++) bytes.writeInt16LE(sample(i, c), 44 + (i * channels + c) * 2);
  return bytes;
}
