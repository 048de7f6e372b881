// Old film: sepia, grain and scratches that change _Value times a second, a flickering light, a
// vignette and a jittering frame. _Value2 is the contrast, _Value3 the burn (scorched, darkened
// edges, 0..1), _Value4 the scene cut (how far the frame jumps), _Fade how much of the effect shows
// (0 the plain picture, 1 all of it).
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;  // the noise and the sub-pixel jitter need it
#else
precision mediump float;
#endif
varying vec2 v_uv;
varying vec4 v_color;
uniform sampler2D _MainTex;
uniform float _TimeX;
uniform float _Value;
uniform float _Value2;
uniform float _Value3;
uniform float _Value4;
uniform float _Fade;
uniform vec4 _ScreenResolution;

float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

void main() {
  float fade = clamp(_Fade, 0.0, 1.0);
  if (fade <= 0.0) {
    gl_FragColor = texture2D(_MainTex, v_uv) * v_color;
    return;
  }
  float frame = floor(_TimeX * max(_Value, 1.0));
  vec2 uv = v_uv;
  uv.y += (hash(vec2(frame, 3.0)) - 0.5) * 0.006 * _Value4 * fade;  // the gate's jitter
  vec4 c = texture2D(_MainTex, clamp(uv, vec2(0.0), vec2(1.0)));
  float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  vec3 film = vec3(grey) * vec3(1.07, 0.92, 0.72);
  film = (film - 0.5) * max(_Value2, 0.0) + 0.5;
  film += (hash(floor(uv * _ScreenResolution.xy * 0.5) + frame) - 0.5) * 0.18;  // grain
  float scratchX = hash(vec2(frame, 1.0));
  float scratch = (1.0 - smoothstep(0.0, 0.0015, abs(uv.x - scratchX))) * step(0.5, hash(vec2(frame, 2.0)));
  film += scratch * 0.35;
  vec2 d = uv - 0.5;
  float flicker = 0.9 + 0.1 * hash(vec2(frame, 4.0));
  float vignette = 1.0 - dot(d, d) * 1.6;
  float burn = smoothstep(0.3, 0.75, length(d) * 1.4) * clamp(_Value3, 0.0, 1.0);
  film *= flicker * vignette * (1.0 - burn * 0.85);
  gl_FragColor = vec4(mix(c.rgb, clamp(film, 0.0, 1.0), fade), c.a) * v_color;
}
