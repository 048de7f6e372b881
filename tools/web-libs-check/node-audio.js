// Node has no Web Audio and no page: silent stand-ins let SDL open its browser audio device, so
// that the mixer can decode clips in the check.
globalThis.AudioContext = class {
  constructor() { this.sampleRate = 44100; this.state = 'running'; this.destination = {}; }
  createScriptProcessor() { return { connect() {}, disconnect() {} }; }
  resume() {}
  close() {}
};
if (typeof document === 'undefined') {
  globalThis.document = { addEventListener() {}, removeEventListener() {}, getElementById() { return null; } };
}
if (typeof navigator === 'undefined') globalThis.navigator = {};
