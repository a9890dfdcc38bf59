// The page's sound output: plays the blocks of mixed frames the page posts
// (left and right apart), in order; silence while none is there.
class KvxOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.at = 0;
    this.port.onmessage = (e) => {
      if (e.data === 'clear') this.blocks = [];
      else this.blocks.push(e.data);
    };
  }
  process(inputs, outputs) {
    const [left, right] = outputs[0];
    let i = 0;
    while (i < left.length && this.blocks.length) {
      const [l, r] = this.blocks[0];
      const n = Math.min(left.length - i, l.length - this.at);
      left.set(l.subarray(this.at, this.at + n), i);
      right.set(r.subarray(this.at, this.at + n), i);
      i += n;
      this.at += n;
      if (this.at === l.length) {
        this.blocks.shift();
        this.at = 0;
      }
    }
    left.fill(0, i);
    right.fill(0, i);
    return true;
  }
}
registerProcessor('kvx-output', KvxOutput);
