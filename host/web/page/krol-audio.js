// The audio worklet of the page: plays the card's sound as the page sends it (interleaved
// stereo floats at the context's rate, already resampled in the program's module), and tells
// the page now and then how much arrived, how much was played, how often it ran dry and how loud it got.
class KrolCardOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0; // frames of queue[0] already played
    this.queuedFrames = 0;
    this.received = 0;
    this.played = 0;
    this.underruns = 0;
    this.peak = 0; // the loudest sample played so far
    this.sinceReport = 0;
    this.port.onmessage = (e) => {
      const samples = e.data;
      this.queue.push(samples);
      this.queuedFrames += samples.length / 2;
      this.received += samples.length / 2;
      // More than half a second waiting means the page's clock jumped: drop the oldest, so
      // that what is heard stays close to what is seen.
      while (this.queuedFrames > sampleRate / 2 && this.queue.length > 1) {
        const old = this.queue.shift();
        this.queuedFrames -= old.length / 2 - this.offset;
        this.offset = 0;
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out.length > 1 ? out[1] : null;
    let i = 0;
    while (i < left.length && this.queue.length > 0) {
      const chunk = this.queue[0];
      const frames = chunk.length / 2;
      const n = Math.min(left.length - i, frames - this.offset);
      for (let k = 0; k < n; ++k) {
        const at = (this.offset + k) * 2;
        left[i + k] = chunk[at];
        if (right) right[i + k] = chunk[at + 1];
        this.peak = Math.max(this.peak, Math.abs(chunk[at]), Math.abs(chunk[at + 1]));
      }
      i += n;
      this.offset += n;
      this.queuedFrames -= n;
      this.played += n;
      if (this.offset === frames) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    if (i < left.length) {
      if (this.received > 0) this.underruns++;
      left.fill(0, i);
      if (right) right.fill(0, i);
    }
    this.sinceReport += left.length;
    if (this.sinceReport >= sampleRate / 4) {
      this.sinceReport = 0;
      this.port.postMessage({
        received: this.received, played: this.played, underruns: this.underruns, peak: this.peak,
      });
    }
    return true;
  }
}

registerProcessor('krol-card-output', KrolCardOutput);
