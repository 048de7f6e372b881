// Fire glow: the picture lit by a warm, flickering fire below it, with rising embers.
// _Value switches it (0 off, 1 on), _Value2 is its strength (0 none .. 1 full); _TimeX drives the
// flicker. Red rises and blue falls most at the bottom of the picture, least at the top.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;  // the noise needs it
#else
precision mediump float;
#endif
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
  if (strength <= 0.0) {  // off: as cheap as a copy
    gl_FragColor = c * v_color;
    return;
  }
  float aspect = _ScreenResolution.y > 0.0 ? _ScreenResolution.x / _ScreenResolution.y : 1.7778;
  vec2 p = vec2(v_uv.x * aspect, v_uv.y);
  float flame = noise(p * 5.0 - vec2(0.0, _TimeX * 2.5)) * 0.65 + noise(p * 11.0 - vec2(_TimeX * 0.3, _TimeX * 4.0)) * 0.35;
  float low = 1.0 - smoothstep(0.0, 0.9, v_uv.y);  // 1 at the bottom edge, 0 near the top
  float glow = clamp(0.3 + low * (0.35 + 0.6 * flame), 0.0, 1.0);
  vec3 warm = c.rgb * mix(vec3(1.0), vec3(1.2, 0.78, 0.48), glow);
  vec3 fire = mix(vec3(0.9, 0.2, 0.02), vec3(1.0, 0.72, 0.2), flame);
  float ember = step(0.993, hash(floor(p * 120.0) + floor(_TimeX * 10.0))) * low;
  vec3 lit = warm + fire * (glow * low * 0.45) + vec3(1.0, 0.6, 0.2) * (ember * 0.8);
  gl_FragColor = vec4(mix(c.rgb, clamp(lit, 0.0, 1.0), strength), c.a) * v_color;
}
