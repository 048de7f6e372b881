// Fire glow: a warm, flickering light rising from the bottom of the picture, with embers.
// _Value switches it (0 off, 1 on), _Value2 fades it (0..1); _TimeX drives the flicker.
varying vec2 v_uv;
varying vec4 v_color;
uniform sampler2D _MainTex;
uniform float _TimeX;
uniform float _Value;
uniform float _Value2;
uniform vec4 _ScreenResolution;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), f.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), f.x), f.y);
}

void main() {
  vec4 c = texture2D(_MainTex, v_uv);
  float strength = clamp(_Value, 0.0, 1.0) * clamp(_Value2, 0.0, 1.0);
  float aspect = _ScreenResolution.y > 0.0 ? _ScreenResolution.x / _ScreenResolution.y : 1.7778;
  vec2 p = vec2(v_uv.x * aspect, v_uv.y);
  float flame = noise(p * 6.0 - vec2(0.0, _TimeX * 2.5)) * 0.6 + noise(p * 13.0 - vec2(0.0, _TimeX * 4.0)) * 0.4;
  float height = smoothstep(0.95, 0.0, v_uv.y);
  float glow = clamp(height * (0.55 + 0.65 * flame), 0.0, 1.0);
  float ember = step(0.985, hash(floor(p * 90.0) + floor(_TimeX * 12.0))) * height;
  vec3 fire = mix(vec3(0.95, 0.25, 0.02), vec3(1.0, 0.8, 0.25), flame);
  vec3 lit = c.rgb * (1.0 + 0.35 * glow) + fire * glow * 0.55 + vec3(1.0, 0.7, 0.3) * ember;
  gl_FragColor = vec4(mix(c.rgb, clamp(lit, 0.0, 1.0), strength), c.a) * v_color;
}
