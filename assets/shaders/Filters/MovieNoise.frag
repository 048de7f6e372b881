// Old film: sepia, grain changing _Value times a second, scratches, a flickering vignette.
// _Value2 contrast, _Value3 burn (darkened, scorched edges), _Value4 scene cut (frame jumps),
// _Fade how much of the effect is shown (0 = plain picture).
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
  float frame = floor(_TimeX * max(_Value, 1.0));
  vec2 uv = v_uv;
  uv.y += (hash(vec2(frame, 3.0)) - 0.5) * 0.004 * _Value4;  // the gate's jitter
  vec4 c = texture2D(_MainTex, clamp(uv, vec2(0.0), vec2(1.0)));
  float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  vec3 sepia = vec3(grey) * vec3(1.07, 0.92, 0.72);
  sepia = (sepia - 0.5) * max(_Value2, 0.0) + 0.5;
  float grain = (hash(uv * _ScreenResolution.xy * 0.5 + frame) - 0.5) * 0.16;
  float scratchX = hash(vec2(frame, 1.0));
  float scratch = (1.0 - smoothstep(0.0, 0.0015, abs(uv.x - scratchX))) * step(0.6, hash(vec2(frame, 2.0)));
  vec2 d = uv - 0.5;
  float vignette = 1.0 - dot(d, d) * (1.1 + 0.15 * hash(vec2(frame, 4.0)));
  float burn = smoothstep(0.25, 0.75, length(d) * 1.4) * clamp(_Value3, 0.0, 1.0);
  vec3 film = (sepia + grain + scratch * 0.35) * vignette * (1.0 - burn * 0.85);
  gl_FragColor = vec4(mix(c.rgb, clamp(film, 0.0, 1.0), clamp(_Fade, 0.0, 1.0)), c.a) * v_color;
}
