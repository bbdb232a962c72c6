; second.lsp: Visual LISP names and upper case keywords
(vl-load-com)
(DEFUN C:SECOND ()
  (SETQ doc (vla-get-ActiveDocument (vlax-get-acad-object)))
  (vlax-for lay (vla-get-layers doc) (princ (vla-get-name lay)))
  (if (and (> 1 0) (<= 2 3)) (alert "yes\tno") (exit))
  (princ "café § ÿ")
)
(princ) ; no line end at the very end